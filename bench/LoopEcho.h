// What the event-loop benchmarks share, on the layer's calls: loopback
// datagram sockets, the echo step with its quit byte, and the library
// published while a benchmark runs.
#pragma once
#include "net/SockLib.h"
#include "platform/Platform.h"

namespace loopecho {

constexpr win::ULONG kLoopback = 0x7f000001;
// A datagram of this one byte ends the echo.
constexpr char kQuit = 'Q';

inline win::sockaddr_in Loopback(win::USHORT port) {
    win::sockaddr_in a{};
    a.sin_family = win::AF_INET;
    a.sin_port = win::htons(port);
    a.sin_addr.s_addr = win::htonl(kLoopback);
    return a;
}

// Binds to a loopback port of the system's choice.
inline void Bind(win::SOCKET s) {
    const win::sockaddr_in a = Loopback(0);
    win::bind(s, reinterpret_cast<const win::sockaddr*>(&a), sizeof a);
}

inline win::USHORT PortOf(win::SOCKET s) {
    win::sockaddr_in a{};
    int length = sizeof a;
    win::getsockname(s, reinterpret_cast<win::sockaddr*>(&a), &length);
    return win::ntohs(a.sin_port);
}

// Receives one datagram and sends it back to its sender; false for the quit byte.
inline bool EchoOne(win::SOCKET s) {
    char buffer[2048];
    win::sockaddr_in from{};
    int length = sizeof from;
    const int n = win::recvfrom(s, buffer, sizeof buffer, 0, reinterpret_cast<win::sockaddr*>(&from), &length);
    if (n == 1 && buffer[0] == kQuit) return false;
    if (n > 0) win::sendto(s, buffer, n, 0, reinterpret_cast<win::sockaddr*>(&from), length);
    return true;
}

struct Library {
    Library() { g_pSockLib = &lib; }
    ~Library() { g_pSockLib = nullptr; }
    CZunSockLib lib;
};

}  // namespace loopecho
