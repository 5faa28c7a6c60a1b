// Sockets of the event-loop tests' own, built on CZunSocket over loopback:
// notifications are counted into a record that outlives the socket, and a
// test may script each notification's answer. A registry fixture drives
// passes on the test's own thread, so that every pass is deterministic.
#pragma once
#include <gtest/gtest.h>

#include <deque>
#include <functional>
#include <string>
#include <vector>

#include "PlatformSocketPeers.h"
#include "net/FdSockets.h"
#include "net/SockLib.h"
#include "net/SockThread.h"
#include "net/Socket.h"
#include "net/SocketTimer.h"
#include "net/StreamSocketView.h"

namespace loop {

// The library, published in g_pSockLib while it runs and while it stops.
class PublishedLibrary {
public:
    PublishedLibrary() { g_pSockLib = &m_Library; }
    CZunSockLib* operator->() { return &m_Library; }

private:
    struct Unpublish {
        ~Unpublish() { g_pSockLib = nullptr; }
    };
    Unpublish m_Unpublish;  // declared first, so it goes after the library
    CZunSockLib m_Library;
};

// What a test socket saw; it outlives the socket.
struct Seen {
    int reads = 0;
    int writes = 0;
    int errors = 0;
    int lastError = 0;  // the Winsock last error seen by Notify_Error
    bool deleted = false;
};

class TestSocket : public CZunSocket {
public:
    using Script = std::function<int()>;

    TestSocket(CZunFdSockets* registry, Seen& seen, int type, int protocol)
        : CZunSocket(registry, win::AF_INET, type, protocol), m_Seen(seen) {}
    ~TestSocket() override { m_Seen.deleted = true; }

    int Notify_Read() override {
        ++m_Seen.reads;
        return onRead ? onRead() : CZunSocket::Notify_Read();
    }
    int Notify_Write() override {
        ++m_Seen.writes;
        return onWrite ? onWrite() : CZunSocket::Notify_Write();
    }
    int Notify_Error() override {
        ++m_Seen.errors;
        m_Seen.lastError = win::WSAGetLastError();
        return onError ? onError() : CZunSocket::Notify_Error();
    }

    win::USHORT Port() const { return peers::LocalPort(m_Socket); }

    Script onRead, onWrite, onError;
    Seen& m_Seen;
};

// A datagram socket bound to 127.0.0.1 on a port the system picks, registered.
class UdpSocket : public TestSocket {
public:
    UdpSocket(CZunFdSockets* registry, Seen& seen) : TestSocket(registry, seen, win::SOCK_DGRAM, win::IPPROTO_UDP) {
        const win::sockaddr_in a = peers::Ipv4(peers::kLoopback, 0);
        EXPECT_EQ(win::bind(m_Socket, peers::AsAddress(a), sizeof a), 0);
        AddSocket();
    }
    // Takes one datagram; "" when none could be read.
    std::string Take() {
        char buffer[2048];
        const int n = win::recv(m_Socket, buffer, sizeof buffer, 0);
        return n > 0 ? std::string(buffer, std::size_t(n)) : std::string();
    }
};

// A close timer that only records its ticks.
class RecordingTimer : public CZunSocketTimer {
public:
    void OnTimer() override { ++ticks; }
    int ticks = 0;
};

// A stream socket as the loop sees it: the test sets its quota and bytes
// sent, and scripts ConnectAgain. Registered by the test (AddSocket) once
// it is connected or connecting.
class StreamSocket : public TestSocket, public CZunStreamSocketView {
public:
    StreamSocket(CZunFdSockets* registry, Seen& seen) : TestSocket(registry, seen, win::SOCK_STREAM, win::IPPROTO_TCP) {
        m_pTcp = this;
    }

    SQuota GetQuota() override { return quota; }
    std::int64_t GetBytesSent() const override { return bytesSent; }
    int ConnectAgain(int how) override {
        connectHows.push_back(how);
        return onConnect ? onConnect() : 0;
    }
    CZunSocketTimer& GetCloseTimer() override { return closeTimer; }
    CZunSocketTimer& BindCloseTimer() override {
        ++closeTimerBinds;
        return closeTimer;
    }

    // Connects while blocking, then registers.
    void ConnectTo(const peers::Listener& listener) {
        const win::sockaddr_in a = listener.Address();
        EXPECT_EQ(win::connect(m_Socket, peers::AsAddress(a), sizeof a), 0);
        AddSocket();
    }

    SQuota quota{-1, -1, nullptr, nullptr};
    std::int64_t bytesSent = 0;
    std::vector<int> connectHows;
    Script onConnect;
    RecordingTimer closeTimer;
    int closeTimerBinds = 0;
};

// A registry whose passes the test runs on its own thread, with a short wait
// so that a pass with nothing to do ends soon.
struct LoopFixture : ::testing::Test {
    // Records of the test's sockets; they outlive the thread, whose end
    // deletes the sockets still registered.
    std::deque<Seen> records;
    CZunSockThread thread{nullptr};
    CZunFdSockets* registry = thread.GetFdSockets();

    LoopFixture() { registry->m_Timeout = {0, 100000}; }

    Seen& Track() {
        records.emplace_back();
        return records.back();
    }

    // Runs `n` steps; false when the thread would have ended.
    bool Steps(int n) {
        for (int i = 0; i < n; ++i) {
            if (!thread.Step()) return false;
        }
        return true;
    }
    // Steps until `done` holds, at most `limit` steps.
    bool StepUntil(const std::function<bool()>& done, int limit = 100) {
        for (int i = 0; i < limit && !done(); ++i) {
            if (!thread.Step()) break;
        }
        return done();
    }
    bool Woken() const { return win::WaitForSingleObject(thread.m_hWakeEvent, 0) == win::WAIT_OBJECT_0; }
};

}  // namespace loop
