// The socket event loop: the CPU an idle run costs (a thread with one socket
// and a 500 ms timer, beside the library's main socket thread), and datagram
// round trips echoed by a socket of the loop side by side with a plain
// blocking echo. Run it inside a network namespace of its own:
//     scripts/netns-run.sh build/bench/EventLoopBench
#include <benchmark/benchmark.h>
#include <sys/resource.h>

#include <atomic>
#include <chrono>
#include <thread>

#include "net/FdSockets.h"
#include "net/SockLib.h"
#include "net/SockThread.h"
#include "net/Socket.h"
#include "net/SocketTimer.h"

#include "LoopEcho.h"

namespace {

using namespace loopecho;

// A loop socket that echoes every datagram, with a timer of its own.
class EchoSocket : public CZunSocket {
public:
    explicit EchoSocket(CZunFdSockets* registry)
        : CZunSocket(registry, win::AF_INET, win::SOCK_DGRAM, win::IPPROTO_UDP), m_Timer(this, 0) {
        Bind(m_Socket);
        AddSocket();
        m_Timer.Attach(registry);
    }
    int Notify_Read() override {
        if (!EchoOne(m_Socket)) RaiseFatal("quit");
        return eRead;
    }
    void OnTimer(int) { ++ticks; }

    CZunSockTimerT<EchoSocket> m_Timer;
    std::atomic<int> ticks{0};
};

double CpuSeconds() {
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    auto seconds = [](const timeval& t) { return double(t.tv_sec) + double(t.tv_usec) / 1e6; };
    return seconds(usage.ru_utime) + seconds(usage.ru_stime);
}

void BM_IdleRunCpu(benchmark::State& state) {
    const auto idle = std::chrono::seconds(state.range(0));
    for (auto _ : state) {
        Library library;
        CZunSockThread tools(nullptr);
        auto* s = new EchoSocket(tools.GetFdSockets());
        s->m_Timer.Start(500000, 0);
        tools.Create();
        std::this_thread::sleep_for(std::chrono::milliseconds(200));  // start-up done
        const double cpuBefore = CpuSeconds();
        const auto wallBefore = std::chrono::steady_clock::now();
        const int ticksBefore = s->ticks;
        std::this_thread::sleep_for(idle);
        const double cpu = CpuSeconds() - cpuBefore;
        const double wall = std::chrono::duration<double>(std::chrono::steady_clock::now() - wallBefore).count();
        state.counters["cpu_ms"] = cpu * 1000;
        state.counters["cpu_pct_of_core"] = 100 * cpu / wall;
        state.counters["timer_calls"] = s->ticks - ticksBefore;
        state.SetIterationTime(wall);
    }
}
BENCHMARK(BM_IdleRunCpu)->Arg(10)->Iterations(1)->UseManualTime()->Unit(benchmark::kSecond);

// Round trips from a blocking client to an echo: either a plain blocking
// recvfrom/sendto thread, or a socket thread of the loop.
void RoundTrips(benchmark::State& state, bool eventLoop) {
    Library library;
    const win::SOCKET client = win::socket(win::AF_INET, win::SOCK_DGRAM, win::IPPROTO_UDP);
    Bind(client);
    win::SOCKET plain = win::INVALID_SOCKET;
    std::thread plainEcho;
    CZunSockThread tools(nullptr);
    win::USHORT port;
    if (eventLoop) {
        port = PortOf((new EchoSocket(tools.GetFdSockets()))->m_Socket);
        tools.Create();
    } else {
        plain = win::socket(win::AF_INET, win::SOCK_DGRAM, win::IPPROTO_UDP);
        Bind(plain);
        port = PortOf(plain);
        plainEcho = std::thread([plain] {
            while (EchoOne(plain)) {
            }
        });
    }
    const win::sockaddr_in to = Loopback(port);
    const auto* address = reinterpret_cast<const win::sockaddr*>(&to);
    char payload[64] = "datagram";
    char buffer[2048];
    for (auto _ : state) {
        win::sendto(client, payload, sizeof payload, 0, address, sizeof to);
        if (win::recv(client, buffer, sizeof buffer, 0) != int(sizeof payload)) state.SkipWithError("lost");
    }
    win::sendto(client, &kQuit, 1, 0, address, sizeof to);
    if (eventLoop) {
        win::WaitForSingleObject(tools.GetThreadHandle(), 10000);
    } else {
        plainEcho.join();
        win::closesocket(plain);
    }
    win::closesocket(client);
    state.SetItemsProcessed(state.iterations());
}

void BM_PlainEchoRoundTrip(benchmark::State& state) { RoundTrips(state, false); }
void BM_LoopEchoRoundTrip(benchmark::State& state) { RoundTrips(state, true); }
BENCHMARK(BM_PlainEchoRoundTrip)->UseRealTime();
BENCHMARK(BM_LoopEchoRoundTrip)->UseRealTime();

}  // namespace

BENCHMARK_MAIN();
