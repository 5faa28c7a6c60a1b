// Datagram round trips through the event-loop calls (WaitForMultipleObjects,
// WSAEnumNetworkEvents, recvfrom, sendto) side by side with plain blocking
// recvfrom/sendto, and the CPU an idle wait costs. Run it inside a network
// namespace of its own: scripts/netns-run.sh build/bench/PlatformUdpBench
#include <benchmark/benchmark.h>

#include <ctime>
#include <memory>
#include <thread>
#include <vector>

#include "platform/Platform.h"

using namespace win;

namespace {

constexpr ULONG kLoopback = 0x7f000001;
constexpr char kQuit = 'Q';

struct Winsock {
    Winsock() {
        WSADATA data;
        WSAStartup(MAKEWORD(2, 2), &data);
    }
    ~Winsock() { WSACleanup(); }
};

SOCKET BoundUdp() {
    const SOCKET s = socket(AF_INET, SOCK_DGRAM, IPPROTO_UDP);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(kLoopback);
    bind(s, reinterpret_cast<sockaddr*>(&a), sizeof a);
    return s;
}

sockaddr_in AddressOf(SOCKET s) {
    sockaddr_in a{};
    int length = sizeof a;
    getsockname(s, reinterpret_cast<sockaddr*>(&a), &length);
    return a;
}

// One socket's receive side: either a plain blocking recvfrom, or the event
// loop's pass over a registry-shaped handle array (two wake slots, then the
// socket's event and two never-signalled slots).
class Receiver {
public:
    Receiver(SOCKET s, bool eventLoop) : m_Socket(s), m_bEventLoop(eventLoop) {
        if (!eventLoop) return;
        m_Event = WSACreateEvent();
        m_Never = WSACreateEvent();
        m_Wake = WSACreateEvent();
        WSAEventSelect(s, m_Event, FD_READ);
        m_Handles = {m_Wake, m_Wake, m_Event, m_Never, m_Never};
    }
    ~Receiver() {
        for (WSAEVENT e : {m_Event, m_Never, m_Wake})
            if (e) WSACloseEvent(e);
    }

    // One datagram into `buffer`; its length and sender.
    int Receive(char* buffer, int size, sockaddr_in& from) {
        for (int pass = 0; m_bEventLoop && pass < 1000; ++pass) {
            WaitForMultipleObjects(DWORD(m_Handles.size()), m_Handles.data(), FALSE, 20000);
            WSANETWORKEVENTS events;
            WSAEnumNetworkEvents(m_Socket, m_Event, &events);
            if (events.lNetworkEvents & FD_READ) break;
        }
        int length = sizeof from;
        return recvfrom(m_Socket, buffer, size, 0, reinterpret_cast<sockaddr*>(&from), &length);
    }

private:
    SOCKET m_Socket;
    bool m_bEventLoop;
    WSAEVENT m_Event = nullptr, m_Never = nullptr, m_Wake = nullptr;
    std::vector<HANDLE> m_Handles;
};

void Echo(SOCKET s, bool eventLoop) {
    Receiver receiver(s, eventLoop);
    char buffer[2048];
    for (;;) {
        sockaddr_in from{};
        const int n = receiver.Receive(buffer, sizeof buffer, from);
        if (n == 1 && buffer[0] == kQuit) return;
        if (n > 0) sendto(s, buffer, n, 0, reinterpret_cast<sockaddr*>(&from), sizeof from);
    }
}

void RoundTrips(benchmark::State& state, bool eventLoop) {
    Winsock winsock;
    const SOCKET client = BoundUdp(), server = BoundUdp();
    const sockaddr_in to = AddressOf(server);
    std::thread echo(Echo, server, eventLoop);
    {
        Receiver receiver(client, eventLoop);
        char payload[64] = "datagram";
        char buffer[2048];
        for (auto _ : state) {
            sendto(client, payload, sizeof payload, 0, reinterpret_cast<const sockaddr*>(&to), sizeof to);
            sockaddr_in from{};
            if (receiver.Receive(buffer, sizeof buffer, from) != int(sizeof payload)) state.SkipWithError("lost");
        }
    }
    sendto(client, &kQuit, 1, 0, reinterpret_cast<const sockaddr*>(&to), sizeof to);
    echo.join();
    closesocket(client);
    closesocket(server);
    state.SetItemsProcessed(state.iterations());
}

void BM_PlainBlockingRoundTrip(benchmark::State& state) { RoundTrips(state, false); }
void BM_EventLoopRoundTrip(benchmark::State& state) { RoundTrips(state, true); }
BENCHMARK(BM_PlainBlockingRoundTrip)->UseRealTime();
BENCHMARK(BM_EventLoopRoundTrip)->UseRealTime();

// A wait over twenty quiet sockets in the registry's layout that times out:
// the CPU it used while it slept, per wait.
void BM_IdleWaitCpu(benchmark::State& state) {
    Winsock winsock;
    WSAEVENT never = WSACreateEvent(), wake = WSACreateEvent();
    std::vector<SOCKET> sockets;
    std::vector<WSAEVENT> events;
    std::vector<HANDLE> handles = {wake, wake};
    for (int i = 0; i < 20; ++i) {
        sockets.push_back(BoundUdp());
        events.push_back(WSACreateEvent());
        WSAEventSelect(sockets.back(), events.back(), FD_READ | FD_WRITE);
        WSANETWORKEVENTS recorded;
        WSAEnumNetworkEvents(sockets.back(), events.back(), &recorded);  // the bound socket's FD_WRITE
        handles.insert(handles.end(), {events.back(), never, never});
    }
    const DWORD ms = DWORD(state.range(0));
    double cpuSeconds = 0;
    for (auto _ : state) {
        const std::clock_t before = std::clock();
        if (WaitForMultipleObjects(DWORD(handles.size()), handles.data(), FALSE, ms) != WAIT_TIMEOUT)
            state.SkipWithError("woken");
        cpuSeconds += double(std::clock() - before) / CLOCKS_PER_SEC;
    }
    state.counters["cpu_us_per_wait"] = cpuSeconds * 1e6 / double(state.iterations());
    state.counters["cpu_share"] = cpuSeconds / (double(state.iterations()) * ms / 1000.0);
    for (std::size_t i = 0; i < sockets.size(); ++i) {
        closesocket(sockets[i]);
        WSACloseEvent(events[i]);
    }
    WSACloseEvent(never);
    WSACloseEvent(wake);
}
BENCHMARK(BM_IdleWaitCpu)->Arg(100)->Iterations(10)->UseRealTime();

}  // namespace

BENCHMARK_MAIN();
