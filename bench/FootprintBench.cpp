// What the tool costs when it has little or nothing to do, beside socat and
// the minimal loops of Baselines.h: CPU used by an idle /udpr and an idle /mr
// over 10 s (every thread of the process, the shaper's and the main socket
// thread's wake-ups included), the peak resident memory of each mode, and the
// time from start to exit of a run with nothing to do (/xyz). Run it inside a
// network namespace:
//     scripts/netns-run.sh build/bench/FootprintBench
#include <benchmark/benchmark.h>

#include <memory>

#include "Baselines.h"
#include "BenchFigures.h"
#include "BenchPeers.h"

namespace {

using bench::Clock;
using std::chrono::milliseconds;

const char kGroup[] = "239.6.0.2";
constexpr int kIdleSeconds = 10;

struct SIdleParty {
    const char* m_Row;
    bench::Party m_Party;
    std::function<void()> m_Body;
};

void BM_IdleCpu(benchmark::State& state) {
    const std::string udpr = "5 idle /udpr: CPU ms over 10 s;< 50 (0.5% of a core)";
    const std::string mr = "5 idle /mr: CPU ms over 10 s;< 50 (0.5% of a core)";
    std::atomic<long> unused{0};
    const std::vector<SIdleParty> parties = {
        {udpr.c_str(), bench::kTool, [] { bench::Exec({bench::ZunnetPath(), "/udpr", "17101", "127.0.0.1"}); }},
        {udpr.c_str(), bench::kPeer, [] { bench::Exec({"/usr/bin/socat", "-u", "UDP4-RECV:17102", "/dev/null"}); }},
        {udpr.c_str(), bench::kBaseline, [] { bench::EchoLoop(17103); }},
        {mr.c_str(), bench::kTool, [] { bench::Exec({bench::ZunnetPath(), "/mr", "0.0.0.0", kGroup, "17104"}); }},
        {mr.c_str(), bench::kPeer,
         [] {
             bench::Exec({"/usr/bin/socat", "-u", std::string("UDP4-RECV:17105,ip-add-membership=") + kGroup + ":0.0.0.0",
                          "/dev/null"});
         }},
        {mr.c_str(), bench::kBaseline, [&] { bench::CountLoop(kGroup, 17106, &unused); }},
    };
    bench::Figures figures;
    for (auto _ : state) {
        std::vector<std::unique_ptr<bench::ChildProgram>> children;
        for (const SIdleParty& p : parties) children.push_back(std::make_unique<bench::ChildProgram>(p.m_Body));
        std::this_thread::sleep_for(milliseconds(1000));  // start-up is not idle time
        std::vector<double> before;
        for (const auto& child : children) before.push_back(bench::CpuSeconds(child->Pid()));
        std::this_thread::sleep_for(std::chrono::seconds(kIdleSeconds));
        for (std::size_t i = 0; i < children.size(); ++i)
            figures.Add(parties[i].m_Row, parties[i].m_Party, (bench::CpuSeconds(children[i]->Pid()) - before[i]) * 1e3);
        state.SetIterationTime(kIdleSeconds);
    }
    figures.Report(state);
}

// Accepts one connection, reads until `until`, then closes it.
void ServeTerminal(int listener, Clock::time_point until) {
    const int fd = accept(listener, nullptr, nullptr);
    char buffer[4096];
    while (Clock::now() < until) {
        pollfd p{fd, POLLIN, 0};
        if (poll(&p, 1, 50) == 1 && recv(fd, buffer, sizeof buffer, 0) <= 0) break;
    }
    close(fd);
}

// Every mode runs at once with some traffic (the senders to their end,
// about 10.5 s); each one's VmHWM is read until it ends or is stopped.
void BM_PeakMemory(benchmark::State& state) {
    const int listener = socket(AF_INET, SOCK_STREAM, 0);
    const sockaddr_in server = bench::Address("127.0.0.1", 17200);
    bind(listener, reinterpret_cast<const sockaddr*>(&server), sizeof server);
    listen(listener, 1);
    const std::string zunnet = bench::ZunnetPath();
    const struct {
        const char* m_Row;
        std::vector<std::string> m_Args;
        bool m_bEndsItself;
    } modes[] = {
        {"6 peak memory, terminal (MB);< 8", {zunnet, "127.0.0.1:17200"}, true},
        {"6 peak memory, /udpr (MB);< 8", {zunnet, "/udpr", "17201", "127.0.0.1"}, false},
        {"6 peak memory, /udps (MB);< 8", {zunnet, "/udps", "17209", "127.0.0.1"}, true},
        {"6 peak memory, /mr (MB);< 8", {zunnet, "/mr", "0.0.0.0", kGroup, "17203"}, false},
        {"6 peak memory, /mrc (MB);< 8", {zunnet, "/mrc", "0.0.0.0", kGroup, "17204"}, false},
        {"6 peak memory, /ms (MB);< 8", {zunnet, "/ms", "0.0.0.0", kGroup, "17209", "0"}, true},
        {"6 peak memory, /mp (MB);< 8", {zunnet, "/mp", "0.0.0.0", kGroup, "17205"}, false},
    };
    bench::Figures figures;
    for (auto _ : state) {
        const auto end = Clock::now() + std::chrono::seconds(12);
        std::thread terminalPeer(ServeTerminal, listener, Clock::now() + std::chrono::seconds(2));
        std::vector<std::unique_ptr<bench::ChildProgram>> children;
        for (const auto& m : modes) children.push_back(std::make_unique<bench::ChildProgram>([&] { bench::Exec(m.m_Args); }));
        std::this_thread::sleep_for(milliseconds(500));
        const int sender = bench::BoundSocket("127.0.0.1", 0);
        for (const int port : {17201, 17203, 17204, 17205})
            bench::SendPaced(sender, bench::Address(port == 17201 ? "127.0.0.1" : kGroup, port), "Data #12345", 12, 1000, 10000);
        close(sender);
        std::vector<long> peak(children.size(), 0);
        for (bool running = true; running && Clock::now() < end;) {
            running = false;
            for (std::size_t i = 0; i < children.size(); ++i) {
                peak[i] = std::max(peak[i], bench::PeakRssKb(children[i]->Pid()));
                running = running || (modes[i].m_bEndsItself && bench::PeakRssKb(children[i]->Pid()) > 0);
            }
            std::this_thread::sleep_for(milliseconds(50));
        }
        terminalPeer.join();
        for (std::size_t i = 0; i < children.size(); ++i) figures.Add(modes[i].m_Row, bench::kTool, peak[i] / 1024.0);
        state.SetIterationTime(1);
    }
    figures.Report(state);
    close(listener);
}

// Start to exit of a run with nothing to do, beside socat copying nothing
// and /bin/true.
void BM_NothingToDo(benchmark::State& state) {
    const std::vector<std::string> runs[] = {
        {bench::ZunnetPath(), "/xyz"}, {"/usr/bin/socat", "-u", "/dev/null", "/dev/null"}, {"/bin/true"}};
    const bench::Party parties[] = {bench::kTool, bench::kPeer, bench::kBaseline};
    bench::Figures figures;
    for (auto _ : state) {
        for (int i = 0; i < 3; ++i) {
            const auto start = Clock::now();
            bench::ChildProgram([&] { bench::Exec(runs[i]); }).Wait();
            figures.Add("6 start to exit with nothing to do, /xyz (ms)", parties[i],
                        std::chrono::duration<double, std::milli>(Clock::now() - start).count());
        }
        state.SetIterationTime(1);
    }
    figures.Report(state);
}

BENCHMARK(BM_IdleCpu)->Iterations(3)->UseManualTime()->Unit(benchmark::kSecond);
BENCHMARK(BM_PeakMemory)->Iterations(1)->UseManualTime()->Unit(benchmark::kSecond);
BENCHMARK(BM_NothingToDo)->Iterations(5)->UseManualTime()->Unit(benchmark::kSecond);

}  // namespace

BENCHMARK_MAIN();
