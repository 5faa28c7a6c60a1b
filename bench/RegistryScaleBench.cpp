// How one registry's loop pass grows with the sockets it holds: datagram
// round trips echoed by one busy socket of a socket thread whose registry
// also holds 10, 100, 1,000 or 4,000 idle datagram sockets. Each case's
// echo rate is also given relative to the 10-socket case (run first). Run
// it inside a network namespace of its own:
//     scripts/netns-run.sh build/bench/RegistryScaleBench
#include <benchmark/benchmark.h>
#include <sys/resource.h>

#include <chrono>

#include "net/FdSockets.h"
#include "net/SockLib.h"
#include "net/SockThread.h"
#include "net/Socket.h"

#include "LoopEcho.h"

namespace {

using namespace loopecho;

// A registered datagram socket bound to a loopback port of the system's choice.
class BoundSocket : public CZunSocket {
public:
    explicit BoundSocket(CZunFdSockets* registry)
        : CZunSocket(registry, win::AF_INET, win::SOCK_DGRAM, win::IPPROTO_UDP) {
        Bind(m_Socket);
        AddSocket();
    }
    win::USHORT Port() const { return PortOf(m_Socket); }
};

// The busy socket: echoes every datagram; the quit byte ends the thread.
class EchoSocket : public BoundSocket {
public:
    using BoundSocket::BoundSocket;
    int Notify_Read() override {
        if (!EchoOne(m_Socket)) throw eExitThread();
        return eRead;
    }
};

// Each socket takes a descriptor and its event another.
void RaiseDescriptorLimit() {
    rlimit limit{};
    getrlimit(RLIMIT_NOFILE, &limit);
    limit.rlim_cur = limit.rlim_max;
    setrlimit(RLIMIT_NOFILE, &limit);
}

double g_TenSocketRate = 0;

void BM_RegistryEcho(benchmark::State& state) {
    RaiseDescriptorLimit();
    Library library;
    const win::SOCKET client = win::socket(win::AF_INET, win::SOCK_DGRAM, win::IPPROTO_UDP);
    Bind(client);
    const int idle = int(state.range(0));
    CZunSockThread tools(nullptr);
    for (int i = 0; i < idle; ++i) new BoundSocket(tools.GetFdSockets());
    const win::sockaddr_in to = Loopback((new EchoSocket(tools.GetFdSockets()))->Port());
    if (int(tools.GetFdSockets()->GetSocketCount()) != idle + 1) state.SkipWithError("sockets missing");
    tools.Create();
    const auto* address = reinterpret_cast<const win::sockaddr*>(&to);
    char payload[64] = "datagram";
    char buffer[2048];
    auto echo = [&] {
        win::sendto(client, payload, sizeof payload, 0, address, sizeof to);
        return win::recv(client, buffer, sizeof buffer, 0) == int(sizeof payload);
    };
    // The first passes deliver every socket's first write notification: not timed.
    for (int i = 0; i < 3; ++i) echo();
    const auto start = std::chrono::steady_clock::now();
    for (auto _ : state) {
        if (!echo()) state.SkipWithError("lost");
    }
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    win::sendto(client, &kQuit, 1, 0, address, sizeof to);
    win::WaitForSingleObject(tools.GetThreadHandle(), 60000);
    win::closesocket(client);
    const double rate = double(state.iterations()) / seconds;
    if (idle == 10) g_TenSocketRate = rate;
    state.counters["echoes_per_s"] = rate;
    if (g_TenSocketRate > 0) state.counters["vs_10_sockets"] = rate / g_TenSocketRate;
}
// The 10-socket case first: the others are given relative to it.
BENCHMARK(BM_RegistryEcho)->Arg(10)->Arg(100)->Arg(1000)->Arg(4000)->UseRealTime()->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
