// The /udpr receiver (the built program, its output to /dev/null) flooded
// with datagrams, side by side with a minimal blocking loop written here
// (a process too) that receives, prints one line to /dev/null and echoes. Two floods:
// closed-loop with a window of datagrams in flight (echoes per second), and
// paced at fixed rates (echoes lost). Run it inside a network namespace:
//     scripts/netns-run.sh build/bench/UdpReceiverBench
#include <benchmark/benchmark.h>

#include <atomic>
#include <cstdio>
#include <cstring>
#include <thread>

#include "BenchPeers.h"

namespace {

using bench::AwaitDatagram;
using bench::Clock;

constexpr int kDatagrams = 20000;
constexpr int kWindow = 32;
constexpr auto kSilence = std::chrono::milliseconds(500);
const char kPayload[] = "Data #12345";

sockaddr_in Loopback(int port) { return bench::Address("127.0.0.1", port); }

void RunTool(int port) { bench::Exec({bench::ZunnetPath(), "/udpr", std::to_string(port), "127.0.0.1"}); }

void RunMinimal(int port) {
    const int fd = bench::BoundSocket("127.0.0.1", port);
    FILE* out = std::fopen("/dev/null", "w");
    std::setvbuf(out, nullptr, _IONBF, 0);
    char buffer[10240];
    for (int count = 1;; ++count) {
        sockaddr_in from{};
        socklen_t length = sizeof from;
        const ssize_t n = recvfrom(fd, buffer, sizeof buffer - 1, 0, reinterpret_cast<sockaddr*>(&from), &length);
        if (n < 0) continue;
        buffer[n] = 0;
        std::fprintf(out, "Recv#%d: %s\n", count, buffer);
        sendto(fd, buffer, std::strlen(buffer) + 1, 0, reinterpret_cast<sockaddr*>(&from), length);
    }
}

// Waits until the receiver echoes (at most 10 s), then until the echoes of
// the probes stop.
bool Ready(int client, int port) {
    const sockaddr_in to = Loopback(port);
    for (int i = 0; i < 100; ++i) {
        bench::SendTo(client, to, "probe", 6);
        if (AwaitDatagram(client, std::chrono::milliseconds(100))) {
            while (AwaitDatagram(client, std::chrono::milliseconds(200))) {
            }
            return true;
        }
    }
    return false;
}

struct Outcome {
    double seconds = 0;
    int echoes = 0;
};

// Keeps kWindow datagrams in flight; a window that stays silent for
// kSilence counts its datagrams as lost and the flood ends.
Outcome ClosedLoop(int client, int port) {
    const sockaddr_in to = Loopback(port);
    Outcome o;
    int sent = 0;
    const auto start = Clock::now();
    while (o.echoes < kDatagrams) {
        while (sent < kDatagrams && sent - o.echoes < kWindow) {
            bench::SendTo(client, to, kPayload, sizeof kPayload);
            ++sent;
        }
        if (!AwaitDatagram(client, std::chrono::duration_cast<std::chrono::milliseconds>(kSilence))) break;
        ++o.echoes;
    }
    o.seconds = std::chrono::duration<double>(Clock::now() - start).count();
    return o;
}

// Sends at `rate` datagrams per second while a thread counts the echoes
// until kSilence passes without one.
Outcome Paced(int client, int port, int rate) {
    const sockaddr_in to = Loopback(port);
    std::atomic<int> echoes{0};
    std::thread counter([&] {
        while (AwaitDatagram(client, std::chrono::duration_cast<std::chrono::milliseconds>(kSilence))) ++echoes;
    });
    const auto start = Clock::now();
    bench::SendPaced(client, to, kPayload, sizeof kPayload, kDatagrams, rate);
    counter.join();
    Outcome o;
    o.seconds = std::chrono::duration<double>(Clock::now() - start).count();
    o.echoes = echoes;
    return o;
}

void Run(benchmark::State& state, void (*body)(int port), int port, bool paced) {
    bench::ChildProgram receiver([&] { body(port); });
    const int client = bench::BoundSocket("127.0.0.1", 0);
    if (!Ready(client, port)) {
        state.SkipWithError("the receiver does not answer");
        close(client);
        return;
    }
    for (auto _ : state) {
        const Outcome o = paced ? Paced(client, port, int(state.range(0))) : ClosedLoop(client, port);
        state.SetIterationTime(o.seconds);
        state.counters["echoes_per_s"] = o.echoes / o.seconds;
        state.counters["lost"] = kDatagrams - o.echoes;
    }
    close(client);
}

void BM_ClosedLoopTool(benchmark::State& state) { Run(state, RunTool, 15901, false); }
void BM_ClosedLoopMinimal(benchmark::State& state) { Run(state, RunMinimal, 15902, false); }
void BM_PacedTool(benchmark::State& state) { Run(state, RunTool, 15903, true); }
void BM_PacedMinimal(benchmark::State& state) { Run(state, RunMinimal, 15904, true); }

BENCHMARK(BM_ClosedLoopMinimal)->Iterations(3)->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ClosedLoopTool)->Iterations(3)->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_PacedMinimal)
    ->Arg(5000)
    ->Arg(10000)
    ->Arg(20000)
    ->Iterations(1)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);
BENCHMARK(BM_PacedTool)
    ->Arg(5000)
    ->Arg(10000)
    ->Arg(20000)
    ->Iterations(1)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
