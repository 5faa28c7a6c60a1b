// The quiet multicast receiver (/mrc) and the proxy (/mp), the built program
// each, flooded side by side with minimal blocking loops written here (a
// process each): receive-and-count beside /mrc (share of the datagrams
// counted, paced at fixed rates), and receive-and-send-twice beside /mp and
// socat relaying to one destination (datagrams relayed per second, with a
// window of datagrams in flight). Run it inside a network namespace:
//     scripts/netns-run.sh build/bench/MulticastBench
#include <benchmark/benchmark.h>
#include <sys/mman.h>

#include <atomic>
#include <fstream>
#include <sstream>
#include <string>

#include "BenchPeers.h"

namespace {

using bench::AwaitDatagram;
using bench::Clock;
using std::chrono::milliseconds;

const char kGroup[] = "239.6.0.1";
const char kPayload[] = "Data #12345";

void Join(int fd) {
    ip_mreq m{};
    inet_pton(AF_INET, kGroup, &m.imr_multiaddr);
    setsockopt(fd, IPPROTO_IP, IP_ADD_MEMBERSHIP, &m, sizeof m);
}

int GroupListener(int port) {
    const int fd = bench::BoundSocket("0.0.0.0", port);
    Join(fd);
    return fd;
}

std::string ReadFile(const std::string& path) {
    std::ifstream in(path);
    std::ostringstream s;
    s << in.rdbuf();
    return s.str();
}

// ---- Counting: /mrc beside a receive-and-count loop.

constexpr int kCounted = 50000;

// The datagrams counted by a receiver, from its side of the benchmark.
class Counter {
public:
    virtual ~Counter() = default;
    virtual long Count() = 0;
};

class ToolCounter : public Counter {
public:
    explicit ToolCounter(int port)
        : m_Out("/tmp/zun_mrc_bench_" + std::to_string(getpid())),
          m_Tool(
              [&] {
                  bench::Exec({bench::ZunnetPath(), "/mrc", "0.0.0.0", kGroup, std::to_string(port)});
              },
              m_Out) {}
    ~ToolCounter() override { unlink(m_Out.c_str()); }

    // The last totals line "n datagrams, ..." (n grouped with commas); -1 before the first.
    long Count() override {
        const std::string out = ReadFile(m_Out);
        const std::size_t end = out.rfind(" datagrams, ");
        if (end == std::string::npos) return -1;
        std::string digits;
        for (std::size_t i = out.rfind('\n', end) + 1; i < end; ++i)
            if (out[i] != ',') digits += out[i];
        return std::stol(digits);
    }

private:
    std::string m_Out;
    bench::ChildProgram m_Tool;
};

class MinimalCounter : public Counter {
public:
    explicit MinimalCounter(int port)
        : m_Shared(static_cast<std::atomic<long>*>(
              mmap(nullptr, sizeof(std::atomic<long>), PROT_READ | PROT_WRITE, MAP_SHARED | MAP_ANONYMOUS, -1, 0))),
          m_Loop([&] {
              const int fd = GroupListener(port);
              char buffer[10240];
              for (;;)
                  if (recv(fd, buffer, sizeof buffer, 0) >= 0) ++*m_Shared;
          }) {}
    ~MinimalCounter() override { munmap(m_Shared, sizeof *m_Shared); }
    long Count() override { return *m_Shared; }

private:
    std::atomic<long>* m_Shared;  // zeroed by mmap
    bench::ChildProgram m_Loop;
};

// Waits until the count is known and stays put for a report period.
long SettledCount(Counter& counter) {
    long last = -2;
    for (int i = 0; i < 40; ++i) {
        std::this_thread::sleep_for(milliseconds(700));
        const long now = counter.Count();
        if (now >= 0 && now == last) return now;
        last = now;
    }
    return last;
}

template <class C>
void Count(benchmark::State& state, int port) {
    C counter(port);
    const int sender = bench::BoundSocket("0.0.0.0", 0);
    const sockaddr_in group = bench::Address(kGroup, port);
    const long before = SettledCount(counter);
    for (auto _ : state) {
        const auto start = Clock::now();
        bench::SendPaced(sender, group, kPayload, sizeof kPayload, kCounted, int(state.range(0)));
        state.SetIterationTime(std::chrono::duration<double>(Clock::now() - start).count());
        state.counters["share_counted"] = double(SettledCount(counter) - before) / kCounted;
    }
    close(sender);
}

void BM_CountQuietReceiver(benchmark::State& state) { Count<ToolCounter>(state, 16601); }
void BM_CountMinimal(benchmark::State& state) { Count<MinimalCounter>(state, 16611); }

// ---- Relaying: /mp beside a receive-and-send-twice loop and socat.

constexpr int kRelayed = 20000;
constexpr int kWindow = 32;

void RelayTool(int port) { bench::Exec({bench::ZunnetPath(), "/mp", "0.0.0.0", kGroup, std::to_string(port)}); }

void RelayMinimal(int port) {
    const int fd = GroupListener(port);
    const int ttl = 0;
    setsockopt(fd, IPPROTO_IP, IP_MULTICAST_TTL, &ttl, sizeof ttl);
    const sockaddr_in first = bench::Address(kGroup, port + 1), second = bench::Address(kGroup, port + 2);
    char buffer[65536];
    for (;;) {
        const ssize_t n = recv(fd, buffer, sizeof buffer, 0);
        if (n < 0) continue;
        bench::SendTo(fd, first, buffer, std::size_t(n));
        bench::SendTo(fd, second, buffer, std::size_t(n));
    }
}

void RelaySocat(int port) {
    bench::Exec({"/usr/bin/socat", "-u",
                 "UDP4-RECV:" + std::to_string(port) + ",ip-add-membership=" + kGroup + ":0.0.0.0",
                 "UDP4-SENDTO:" + std::string(kGroup) + ":" + std::to_string(port + 1) + ",ip-multicast-ttl=0"});
}

// Datagrams go to the relay as unicast; their copies come back on the first
// destination port, with kWindow in flight. A copy that stays away for
// 500 ms counts as lost and ends the flood.
void Relay(benchmark::State& state, void (*relay)(int port), int port) {
    bench::ChildProgram child([&] { relay(port); });
    const int listener = GroupListener(port + 1);
    const int second = GroupListener(port + 2);  // the other copy, for relays that send it
    const int sender = bench::BoundSocket("127.0.0.1", 0);
    const sockaddr_in to = bench::Address("127.0.0.1", port);
    bool ready = false;
    for (int i = 0; i < 100 && !ready; ++i) {
        bench::SendTo(sender, to, "probe", 6);
        ready = AwaitDatagram(listener, milliseconds(100));
    }
    while (AwaitDatagram(listener, milliseconds(300))) {
    }
    if (!ready) state.SkipWithError("the relay does not relay");
    for (auto _ : state) {
        int sent = 0, copies = 0;
        const auto start = Clock::now();
        while (copies < kRelayed) {
            for (; sent < kRelayed && sent - copies < kWindow; ++sent)
                bench::SendTo(sender, to, kPayload, sizeof kPayload);
            if (!AwaitDatagram(listener, milliseconds(500))) break;
            ++copies;
            while (AwaitDatagram(second, milliseconds(0))) {
            }
        }
        const double seconds = std::chrono::duration<double>(Clock::now() - start).count();
        state.SetIterationTime(seconds);
        state.counters["relayed_per_s"] = copies / seconds;
        state.counters["lost"] = kRelayed - copies;
    }
    close(sender);
    close(second);
    close(listener);
}

void BM_RelayProxy(benchmark::State& state) { Relay(state, RelayTool, 16621); }
void BM_RelayMinimal(benchmark::State& state) { Relay(state, RelayMinimal, 16631); }
void BM_RelaySocat(benchmark::State& state) { Relay(state, RelaySocat, 16641); }

BENCHMARK(BM_CountMinimal)->Arg(10000)->Arg(30000)->Arg(100000)->Iterations(1)->UseManualTime();
BENCHMARK(BM_CountQuietReceiver)->Arg(10000)->Arg(30000)->Arg(100000)->Iterations(1)->UseManualTime();
BENCHMARK(BM_RelayMinimal)->Iterations(3)->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_RelayProxy)->Iterations(3)->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_RelaySocat)->Iterations(3)->UseManualTime()->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
