// The quiet multicast receiver (/mrc) and the proxy (/mp), the built program
// each, flooded side by side with the minimal blocking loops of Baselines.h
// and socat, one after the other in each round. Counting: datagrams sent at
// rising paced rates, the share each receiver counts and the highest rate it
// counts without loss. Relaying: datagrams relayed per second with a window
// in flight. Run it inside a network namespace:
//     scripts/netns-run.sh build/bench/MulticastBench
#include <benchmark/benchmark.h>
#include <sys/mman.h>

#include <atomic>
#include <fstream>
#include <sstream>
#include <string>

#include "Baselines.h"
#include "BenchFigures.h"
#include "BenchPeers.h"

namespace {

using bench::AwaitDatagram;
using bench::Clock;
using std::chrono::milliseconds;

const char kGroup[] = "239.6.0.1";
const char kPayload[] = "Data #12345";

std::string ReadFile(const std::string& path) {
    std::ifstream in(path);
    std::ostringstream s;
    s << in.rdbuf();
    return s.str();
}

// ---- Counting: /mrc beside the receive-and-count loop.

// Each step sends for half a second.
const int kRates[] = {10000, 20000, 40000, 80000, 160000};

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
          m_Tool([&] { bench::Exec({bench::ZunnetPath(), "/mrc", "0.0.0.0", kGroup, std::to_string(port)}); },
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
          m_Loop([&] { bench::CountLoop(kGroup, port, m_Shared); }) {}
    ~MinimalCounter() override { munmap(m_Shared, sizeof *m_Shared); }
    long Count() override { return *m_Shared; }

private:
    std::atomic<long>* m_Shared;  // zeroed by mmap
    bench::ChildProgram m_Loop;
};

// Waits until the count is known and stays put for longer than the tool's
// report period (at most 10 s).
long SettledCount(Counter& counter) {
    long last = -2;
    for (int i = 0; i < 17; ++i) {
        std::this_thread::sleep_for(milliseconds(600));
        const long now = counter.Count();
        if (now >= 0 && now == last) return now;
        last = now;
    }
    return last;
}

// The share counted at each rate of kRates.
std::vector<double> Shares(Counter& counter, int sender, int port) {
    const sockaddr_in group = bench::Address(kGroup, port);
    std::vector<double> shares;
    long before = SettledCount(counter);
    for (const int rate : kRates) {
        bench::SendPaced(sender, group, kPayload, sizeof kPayload, rate / 2, rate);
        const long after = SettledCount(counter);
        shares.push_back(double(after - before) / (rate / 2));
        before = after;
    }
    return shares;
}

// The highest rate counted whole; 0 if none.
int HighestWhole(const std::vector<double>& shares) {
    int best = 0;
    for (std::size_t i = 0; i < shares.size() && shares[i] >= 1; ++i) best = kRates[i];
    return best;
}

void BM_QuietReceiver(benchmark::State& state) {
    constexpr int kToolPort = 16601, kBaselinePort = 16611;
    ToolCounter tool(kToolPort);
    MinimalCounter baseline(kBaselinePort);
    const int sender = bench::BoundSocket("0.0.0.0", 0);
    bench::Figures figures;
    for (auto _ : state) {
        const std::vector<double> minimal = Shares(baseline, sender, kBaselinePort);
        const std::vector<double> quiet = Shares(tool, sender, kToolPort);
        const int sustained = HighestWhole(minimal);
        figures.Add("3 /mrc highest rate counted whole (datagrams/s)", bench::kTool, HighestWhole(quiet));
        figures.Add("3 /mrc highest rate counted whole (datagrams/s)", bench::kBaseline, sustained);
        // Where the baseline counts every datagram, so must the tool.
        double share = 1;
        for (std::size_t i = 0; i < quiet.size() && kRates[i] <= sustained; ++i) share = std::min(share, quiet[i]);
        figures.Add("3 /mrc share counted at rates the baseline counts whole;1", bench::kTool, share);
        figures.Add("3 /mrc share counted at rates the baseline counts whole;1", bench::kBaseline, 1);
        figures.Add("3 /mrc share counted at 160,000/s", bench::kTool, quiet.back());
        figures.Add("3 /mrc share counted at 160,000/s", bench::kBaseline, minimal.back());
        state.SetIterationTime(1);
    }
    figures.Report(state);
    close(sender);
}

// ---- Relaying: /mp beside the receive-and-send-twice loop and socat.

constexpr int kRelayed = 20000;
constexpr int kWindow = 32;

// Datagrams go to a relay as unicast; their copies come back on the first
// destination port, with kWindow in flight. A copy that stays away for
// 500 ms counts as lost and ends the flood. Copies per second.
class RelayProbe {
public:
    explicit RelayProbe(int port)
        : m_Listener(bench::GroupListener(kGroup, port + 1)),
          m_Second(bench::GroupListener(kGroup, port + 2)),  // the other copy, for relays that send it
          m_Sender(bench::BoundSocket("127.0.0.1", 0)),
          m_To(bench::Address("127.0.0.1", port)) {}
    ~RelayProbe() {
        close(m_Sender);
        close(m_Second);
        close(m_Listener);
    }

    // Waits until the relay relays (at most 10 s) and its copies stop.
    bool Ready() {
        bool ready = false;
        for (int i = 0; i < 100 && !ready; ++i) {
            bench::SendTo(m_Sender, m_To, "probe", 6);
            ready = AwaitDatagram(m_Listener, milliseconds(100));
        }
        while (AwaitDatagram(m_Listener, milliseconds(300))) {
        }
        while (AwaitDatagram(m_Second, milliseconds(0))) {
        }
        return ready;
    }

    double Flood() {
        int sent = 0, copies = 0;
        const auto start = Clock::now();
        while (copies < kRelayed) {
            for (; sent < kRelayed && sent - copies < kWindow; ++sent) bench::SendTo(m_Sender, m_To, kPayload, sizeof kPayload);
            if (!AwaitDatagram(m_Listener, milliseconds(500))) break;
            ++copies;
            while (AwaitDatagram(m_Second, milliseconds(0))) {
            }
        }
        m_Lost = kRelayed - copies;
        return copies / std::chrono::duration<double>(Clock::now() - start).count();
    }
    int Lost() const { return m_Lost; }

private:
    int m_Listener, m_Second, m_Sender;
    sockaddr_in m_To;
    int m_Lost = 0;
};

void RelaySocat(int port) {
    bench::Exec({"/usr/bin/socat", "-u",
                 "UDP4-RECV:" + std::to_string(port) + ",ip-add-membership=" + kGroup + ":0.0.0.0",
                 "UDP4-SENDTO:" + std::string(kGroup) + ":" + std::to_string(port + 1) + ",ip-multicast-ttl=0"});
}

void BM_Proxy(benchmark::State& state) {
    constexpr int kToolPort = 16621, kPeerPort = 16641, kBaselinePort = 16631;
    bench::ChildProgram tool([] { bench::Exec({bench::ZunnetPath(), "/mp", "0.0.0.0", kGroup, std::to_string(kToolPort)}); });
    bench::ChildProgram peer([] { RelaySocat(kPeerPort); });
    bench::ChildProgram baseline([] { bench::RelayLoop(kGroup, kBaselinePort); });
    RelayProbe probes[] = {RelayProbe(kToolPort), RelayProbe(kPeerPort), RelayProbe(kBaselinePort)};
    const bench::Party parties[] = {bench::kTool, bench::kPeer, bench::kBaseline};
    for (RelayProbe& probe : probes)
        if (!probe.Ready()) state.SkipWithError("a relay does not relay");
    bench::Figures figures;
    for (auto _ : state) {
        for (int i = 0; i < 3; ++i) {
            figures.Add("4 /mp datagrams relayed per second;>= 1.0 of peer, >= 0.7 of baseline", parties[i], probes[i].Flood());
            figures.Add("4 /mp datagrams lost of 20,000;0", parties[i], probes[i].Lost());
            if (probes[i].Lost() > 0) probes[i].Ready();  // late copies must not count in the next flood
        }
        state.SetIterationTime(1);
    }
    figures.Report(state);
}

BENCHMARK(BM_QuietReceiver)->Iterations(3)->UseManualTime();
BENCHMARK(BM_Proxy)->Iterations(5)->UseManualTime();

}  // namespace

BENCHMARK_MAIN();
