// The /udpr receiver (the built program, its output to /dev/null) beside the
// minimal receive-print-echo loop, both flooded closed-loop with a window of
// datagrams in flight, one after the other in each round: echoes per second,
// datagrams lost, and the receiver's CPU time per echo (which the machine's
// load hardly moves). Run it inside a network namespace:
//     scripts/netns-run.sh build/bench/UdpReceiverBench
#include <benchmark/benchmark.h>

#include "Baselines.h"
#include "BenchFigures.h"
#include "BenchPeers.h"

namespace {

using bench::AwaitDatagram;
using bench::Clock;

constexpr int kDatagrams = 20000;
constexpr int kWindow = 32;
constexpr auto kSilence = std::chrono::milliseconds(500);
const char kPayload[] = "Data #12345";

sockaddr_in Loopback(int port) { return bench::Address("127.0.0.1", port); }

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
        if (!AwaitDatagram(client, kSilence)) break;
        ++o.echoes;
    }
    o.seconds = std::chrono::duration<double>(Clock::now() - start).count();
    return o;
}

void BM_UdpReceiver(benchmark::State& state) {
    constexpr int kToolPort = 15901, kBaselinePort = 15902;
    bench::ChildProgram tool([] { bench::Exec({bench::ZunnetPath(), "/udpr", std::to_string(kToolPort), "127.0.0.1"}); });
    bench::ChildProgram baseline([] { bench::EchoLoop(kBaselinePort); });
    const int client = bench::BoundSocket("127.0.0.1", 0);
    if (!Ready(client, kToolPort) || !Ready(client, kBaselinePort)) state.SkipWithError("a receiver does not answer");
    bench::Figures figures;
    const struct {
        bench::Party party;
        int port;
        pid_t pid;
    } parties[] = {{bench::kTool, kToolPort, tool.Pid()}, {bench::kBaseline, kBaselinePort, baseline.Pid()}};
    for (auto _ : state) {
        double round = 0;
        for (const auto& [party, port, pid] : parties) {
            const double cpu = bench::CpuSeconds(pid);
            const Outcome o = ClosedLoop(client, port);
            figures.Add("2 /udpr echoes per second;>= 0.7 of baseline", party, o.echoes / o.seconds);
            figures.Add("2 /udpr datagrams lost of 20,000;0", party, kDatagrams - o.echoes);
            // Load-independent: what one echo costs the receiver.
            figures.Add("2 /udpr receiver CPU us per echo", party, (bench::CpuSeconds(pid) - cpu) * 1e6 / o.echoes);
            round += o.seconds;
            if (o.echoes < kDatagrams) Ready(client, port);  // late echoes must not count in the next flood
        }
        state.SetIterationTime(round);
    }
    figures.Report(state);
    close(client);
}

BENCHMARK(BM_UdpReceiver)->Iterations(5)->UseManualTime()->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
