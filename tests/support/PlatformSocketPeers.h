// Sockets of the platform tests' own: loopback addresses, bound datagram
// sockets, a native listener for stream peers, and owners that close what a
// test opened whatever its outcome.
#pragma once
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#ifdef _WIN32
#include "WinsockNative.h"
#else
#define ZUN_PLATFORM_INTERNALS  // a test of the layer's internals
#include "platform/linux/NativeNet.h"  // the native listener; before Platform.h
#include "platform/Platform.h"
#endif

namespace peers {

#ifndef _WIN32
// The codes that Windows' headers give as macros are the Linux layer's own.
using namespace linuxlayer;
#endif

constexpr win::ULONG kLoopback = 0x7f000001;

struct WinsockSession {
    WinsockSession() {
        win::WSADATA data;
        EXPECT_EQ(win::WSAStartup(win::MAKEWORD(2, 2), &data), 0);
    }
    ~WinsockSession() { win::WSACleanup(); }
};

struct Socket {
    win::SOCKET s;
    explicit Socket(win::SOCKET socket) : s(socket) {}
    Socket(const Socket&) = delete;
    Socket& operator=(const Socket&) = delete;
    ~Socket() { Close(); }
    void Close() {
        if (s != win::INVALID_SOCKET) win::closesocket(s);
        s = win::INVALID_SOCKET;
    }
    operator win::SOCKET() const { return s; }
};

struct Event {
    win::WSAEVENT h = win::WSACreateEvent();
    Event() { EXPECT_NE(h, nullptr); }
    Event(const Event&) = delete;
    Event& operator=(const Event&) = delete;
    ~Event() { win::WSACloseEvent(h); }
    operator win::WSAEVENT() const { return h; }
};

inline win::sockaddr_in Ipv4(win::ULONG address, win::USHORT port) {
    win::sockaddr_in a{};
    a.sin_family = win::AF_INET;
    a.sin_port = win::htons(port);
    a.sin_addr.s_addr = win::htonl(address);
    return a;
}

inline win::in_addr InAddr(win::ULONG address) {
    win::in_addr a{};
    a.s_addr = win::htonl(address);
    return a;
}

inline const win::sockaddr* AsAddress(const win::sockaddr_in& a) { return reinterpret_cast<const win::sockaddr*>(&a); }

inline win::USHORT LocalPort(win::SOCKET s) {
    win::sockaddr_in6 a{};  // room for either family
    int length = sizeof a;
    EXPECT_EQ(win::getsockname(s, reinterpret_cast<win::sockaddr*>(&a), &length), 0);
    return win::ntohs(a.sin6_port);  // the port sits at the same place in both records
}

// A datagram socket bound to the loopback address on a port the system picks.
inline win::SOCKET BoundUdp() {
    const win::SOCKET s = win::socket(win::AF_INET, win::SOCK_DGRAM, win::IPPROTO_UDP);
    EXPECT_NE(s, win::INVALID_SOCKET);
    const win::sockaddr_in a = Ipv4(kLoopback, 0);
    EXPECT_EQ(win::bind(s, AsAddress(a), sizeof a), 0);
    return s;
}

inline int SendTo(win::SOCKET from, win::SOCKET to, const std::string& data) {
    const win::sockaddr_in a = Ipv4(kLoopback, LocalPort(to));
    return win::sendto(from, data.data(), int(data.size()), 0, AsAddress(a), sizeof a);
}

// A stream socket bound to loopback; listening with the system's own call
// (the library never listens, so the layer offers no listen or accept).
class Listener {
public:
    explicit Listener(int backlog = 8) : m_Socket(win::socket(win::AF_INET, win::SOCK_STREAM, win::IPPROTO_TCP)) {
        const win::sockaddr_in a = Ipv4(kLoopback, 0);
        EXPECT_EQ(win::bind(m_Socket, AsAddress(a), sizeof a), 0);
        EXPECT_EQ(::listen(m_Socket, backlog), 0);
    }
    win::USHORT Port() const { return LocalPort(m_Socket); }
    win::sockaddr_in Address() const { return Ipv4(kLoopback, Port()); }
    // The next connection (blocking); INVALID_SOCKET after `ms` without one.
    win::SOCKET Accept(int ms = 10000) const {
        pollfd p{m_Socket, POLLIN, 0};
        if (::poll(&p, 1, ms) != 1) return win::INVALID_SOCKET;
        return ::accept4(m_Socket, nullptr, nullptr, SOCK_CLOEXEC);
    }

private:
    Socket m_Socket;
};

// A connected stream pair over loopback; the client connected while blocking.
struct TcpPair {
    Listener listener;
    Socket client{win::socket(win::AF_INET, win::SOCK_STREAM, win::IPPROTO_TCP)};
    Socket server{win::INVALID_SOCKET};
    TcpPair() {
        const win::sockaddr_in a = listener.Address();
        EXPECT_EQ(win::connect(client, AsAddress(a), sizeof a), 0);
        server.s = listener.Accept();
        EXPECT_NE(server.s, win::INVALID_SOCKET);
    }
};

// Waits (bounded) on one event; the bound only ends a broken wait.
inline win::DWORD WaitOn(win::WSAEVENT event, win::DWORD ms = 10000) { return win::WaitForSingleObject(event, ms); }

inline win::WSANETWORKEVENTS Enumerate(win::SOCKET s, win::WSAEVENT event) {
    win::WSANETWORKEVENTS events;
    std::memset(&events, 0xAB, sizeof events);  // so that a field left unset shows
    EXPECT_EQ(win::WSAEnumNetworkEvents(s, event, &events), 0);
    return events;
}

}  // namespace peers
