/*
 * Drives real stream sockets over the loopback address against plain peer sockets and checks
 * connecting, sending, receiving, the close timer and the statistics. A probe socket writes what
 * it is told into a separate record, because several outcomes delete the socket and the test then
 * has just the record to look at. Most tests connect through the event loop, which has to be
 * stepped for notifications to arrive, and then either step on or call Send, Recv or the timer
 * directly. Waits for the network are bounded, so a broken connection fails a test and does not
 * hang it.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "LoopSockets.h"
#include "PlatformSkips.h"
#include "errors/SocketErrors.h"
#include "net/TcpSocket.h"
#include "text/ZunString.h"

namespace {

using S = CZunSocket;

// What a probe socket saw; it outlives the socket.
struct Probe {
    std::string data;
    std::vector<int> errors;  // the last error at each Notify_Error
    int reads = 0;
    int recvEnds = 0;  // Recv results of -1
    int connects = 0;
    unsigned ip = 0;
    unsigned short port = 0;
    std::string ipText;
    // Taken inside the notification, before its return value is applied to the mode.
    int modeAtConnect = 0;
    // Set by the probe's destructor. Once it is true the socket pointer dangles, so tests have to
    // ask the record and not the socket.
    bool deleted = false;
};

// A stream socket that reads in small pieces, so that a stream takes many
// reads, and records every notification.
class ProbeTcp : public CZunTcpSocket {
public:
    ProbeTcp(CZunFdSockets* registry, Probe& probe) : CZunTcpSocket(registry), m_Probe(probe) {}
    ~ProbeTcp() override { m_Probe.deleted = true; }

    // Does a single Recv per notification. Whatever exceeds 1000 bytes stays in the socket and has
    // to bring another notification.
    int Notify_Read() override {
        ++m_Probe.reads;
        char piece[1000];
        const int n = Recv(piece, sizeof piece);
        if (n < 0) {
            ++m_Probe.recvEnds;
            // Leaves by an exception that also ends the socket, so the append below is not reached
            // with -1, which would turn into a huge size.
            RaiseFatal("Close");
        }
        m_Probe.data.append(piece, std::size_t(n));
        return eRead;
    }
    int Notify_Error() override {
        // Read before anything else, since later socket calls may overwrite the last error.
        m_Probe.errors.push_back(win::WSAGetLastError());
        RaiseFatal("Error");
    }
    int Notify_Connected(unsigned ip, unsigned short port, const char* ipText) override {
        ++m_Probe.connects;
        m_Probe.ip = ip;
        m_Probe.port = port;
        m_Probe.ipText = ipText;
        m_Probe.modeAtConnect = GetFdMode();
        // Reading and exceptions stay on, and eDisableWrite takes writing out. Otherwise an idle
        // connection, being writable nearly all the time, would keep waking the loop.
        return eRead | eExcept | eDisableWrite;
    }
    int Notify_Connected6(const unsigned char* addr16, unsigned short port, const char* ipText) override {
        ++m_Probe.connects;
        // The last byte is enough to recognise the IPv6 loopback address, where it is 1 and the
        // others are 0.
        m_Probe.ip = addr16[15];
        m_Probe.port = port;
        m_Probe.ipText = ipText;
        return eAll;
    }

    // A reference, since the destructor still writes to the record; the record must outlive the
    // socket.
    Probe& m_Probe;
};

// The library and the probes' records outlive the loop thread, whose end
// deletes the sockets left.
struct BeforeTheLoop {
    loop::PublishedLibrary library;
    // A deque keeps references to its elements valid when more are added at the end. A vector
    // could move them and leave earlier sockets with a dangling record.
    std::deque<Probe> probes;
};

struct TcpSocketTest : BeforeTheLoop, loop::LoopFixture {
    // Returns a registered socket that lives on the heap, because errors and the end of the loop
    // delete it. A test that deletes it itself must be sure that neither has happened.
    ProbeTcp* NewProbe() {
        probes.emplace_back();
        auto* s = new ProbeTcp(registry, probes.back());
        s->AddSocket();
        return s;
    }
    // A probe connected to the listener through the loop, its peer accepted.
    ProbeTcp* Connected(const peers::Listener& listener, peers::Socket& peer) {
        ProbeTcp* s = NewProbe();
        EXPECT_EQ(s->Connect(peers::kLoopback, listener.Port()), 2);
        // The system finishes the handshake by itself, so the peer can be accepted before the loop
        // has told the socket that it is connected.
        peer.s = listener.Accept();
        EXPECT_TRUE(StepUntil([&] { return s->m_Probe.connects == 1; }));
        return s;
    }
};

// Peeks up to `length` bytes until the result is `want` (-1: nothing
// waiting yet); bounded, it only ends a broken wait.
bool PeekShows(win::SOCKET s, int length, int want) {
    // Callers must not ask for more than these 8 bytes. A wanted result of 0 means that the peer
    // has closed and nothing is left to read.
    char bytes[8];
    for (int i = 0; i < 400; ++i) {
        if (win::recv(s, bytes, length, win::MSG_PEEK) == want) return true;
        win::Sleep(5);
    }
    return false;
}

// Makes the socket's close send a reset.
void ResetOnClose(win::SOCKET s) {
    // Lingering switched on with a time of zero: closing drops the connection at once in place of
    // the orderly end.
    const linger abort{1, 0};
    // A failed ASSERT returns from this helper only; the calling test goes on.
    ASSERT_EQ(::setsockopt(s, posix::kSolSocket, SO_LINGER, &abort, sizeof abort), 0);
}

// Asks the system directly, so the tests see what the socket really has and not what the class
// remembers.
int NativeOption(win::SOCKET s, int level, int name) {
    int value = 0;
    socklen_t length = sizeof value;
    EXPECT_EQ(::getsockopt(s, level, name, &value, &length), 0);
    return value;
}

// The socket is on the stack and AddSocket is not called, so its mode is 0. With no limiter
// attached both quotas are -1, and the -1 in m_LastSent and m_LastReceived stands for not measured
// yet.
TEST_F(TcpSocketTest, NewSocketKeepsAliveSendsAtOnceAndIsNotRegistered) {
    probes.emplace_back();
    ProbeTcp s(registry, probes.back());
    EXPECT_EQ(NativeOption(s.m_Socket, posix::kSolSocket, posix::kSoKeepAlive), 1);
    EXPECT_EQ(NativeOption(s.m_Socket, posix::kIpProtoTcp, posix::kTcpNoDelay), 1);
    // The cast yields the address of that base within the object, which may differ from the
    // object's own address.
    EXPECT_EQ(s.m_pTcp, static_cast<CZunStreamSocketView*>(&s));
    EXPECT_EQ(s.GetFdMode(), 0);
    EXPECT_EQ(s.m_LastSent, -1);
    EXPECT_EQ(s.m_LastReceived, -1);
    EXPECT_EQ(s.GetQuota().m_Send, -1);
    EXPECT_EQ(s.GetQuota().m_Recv, -1);
}

TEST_F(TcpSocketTest, ConnectIsUnderWayThenReportedWithTheDottedQuad) {
    peers::Listener listener;
    ProbeTcp* s = NewProbe();
    EXPECT_EQ(s->Connect(peers::kLoopback, listener.Port()), 2);
    EXPECT_EQ(s->GetFdMode() & S::eConnect, S::eConnect);
    // Still unset while the connect is under way; the time is stored once the connection is made.
    EXPECT_EQ(s->m_Times[1], -1);
    peers::Socket peer{listener.Accept()};
    ASSERT_TRUE(StepUntil([&] { return s->m_Probe.connects == 1; }));
    const Probe& p = s->m_Probe;
    EXPECT_EQ(p.ip, peers::kLoopback);
    EXPECT_EQ(p.port, listener.Port());
    EXPECT_EQ(p.ipText, "127.0.0.1");
    EXPECT_EQ(p.modeAtConnect & (S::eConnect | S::eAll), S::eAll);  // eConnect gone before the call
    EXPECT_NE(s->m_Times[1], -1);
    EXPECT_EQ(s->GetFdMode() & S::eAll, S::eRead | S::eExcept);  // the notification's change applied
}

// Connecting by text returns 1, where the numeric form returns 2. The address, the port and the
// mode are already in place when the call returns.
TEST_F(TcpSocketTest, ConnectByTextTakesPort80UnlessOneIsGiven) {
    peers::Listener listener;
    const std::string withPort = "127.0.0.1:" + std::to_string(listener.Port());
    struct Case {
        std::string text;
        win::USHORT port;
    };
    const Case cases[] = {{withPort, listener.Port()}, {"localhost", 80}, {"127.0.0.1", 80}};
    for (const Case& c : cases) {
        ProbeTcp* s = NewProbe();
        EXPECT_EQ(s->Connect(c.text.c_str()), 1) << c.text;
        EXPECT_EQ(s->m_Addr.sin_family, win::AF_INET) << c.text;
        EXPECT_EQ(win::ntohl(s->m_Addr.sin_addr.s_addr), peers::kLoopback) << c.text;
        EXPECT_EQ(win::ntohs(s->m_Addr.sin_port), c.port) << c.text;
        EXPECT_EQ(s->GetFdMode() & (S::eConnect | S::eExcept), S::eConnect | S::eExcept) << c.text;
        // Deleted without stepping the loop, so how the connect ends doesn't matter and nothing
        // has to listen on port 80.
        delete s;
    }
}

TEST_F(TcpSocketTest, RefusedConnectReachesNotifyError) {
    win::USHORT closedPort;
    {
        // Binding a listener and closing it again yields a port number on which nobody listens, so
        // the connect is refused.
        peers::Listener gone;
        closedPort = gone.Port();
    }
    ProbeTcp* s = NewProbe();
    EXPECT_EQ(s->Connect(peers::kLoopback, closedPort), 2);
    // Taken while the socket is alive. The refusal deletes the socket inside the loop, but the
    // record stays.
    const Probe& p = s->m_Probe;
    ASSERT_TRUE(StepUntil([&] { return p.deleted; }));
    EXPECT_EQ(p.errors, std::vector<int>{win::WSAECONNREFUSED});
    EXPECT_EQ(p.connects, 0);
}

// These failures are thrown to the caller of Connect, unlike a refusal, which arrives later
// through Notify_Error. The text names the dotted address and the port, and the code is carried
// separately.
TEST_F(TcpSocketTest, ConnectFailuresRaiseErrorsNamingTheAddress) {
    struct Case {
        const char* what;
        unsigned ip;
        bool connectFirst;
        std::string text;
        int code;
    };
    peers::Listener listener;
    const std::string port = std::to_string(listener.Port());
    const Case cases[] = {
        {"no route", 0xFFFFFFFF, false, "connect (255.255.255.255, " + port + ")", win::WSAENETUNREACH},
        {"connected already", peers::kLoopback, true, "connect (127.0.0.1, " + port + ")", win::WSAEISCONN},
    };
    for (const Case& c : cases) {
        // Starts out invalid because the first case accepts nobody. In the second it holds the far
        // end open, so that the socket is still connected when Connect is called again.
        peers::Socket peer{win::INVALID_SOCKET};
        ProbeTcp* s = c.connectFirst ? Connected(listener, peer) : NewProbe();
        try {
            s->Connect(c.ip, listener.Port());
            ADD_FAILURE() << c.what;
        } catch (const XTOOSockErr& e) {
            EXPECT_NE(std::string(e.GetText()).find(c.text), std::string::npos) << c.what << ": " << e.GetText();
            EXPECT_EQ(e.GetErrorCode(), c.code) << c.what;
        }
        EXPECT_FALSE(s->m_Probe.deleted) << c.what;  // the error leaves the socket alive
    }
}

TEST_F(TcpSocketTest, SendCountsWhatWentAndLeavesTheRestWithTheCaller) {
    peers::Listener listener;
    peers::Socket peer{win::INVALID_SOCKET};
    ProbeTcp* s = Connected(listener, peer);
    EXPECT_EQ(s->Send("abc", 0), 0);
    EXPECT_EQ(s->Send("abc", -1), 0);
    // A length of zero or less returns 0 before anything is sent, so no send time is stored.
    EXPECT_EQ(s->m_Times[3], -1);
    // Readiness is switched on by hand so that the check below can see Send take it away.
    registry->StoreMode(s, s->GetFdMode() | S::eWriteReady);
    EXPECT_EQ(s->Send("hello", 5), 5);
    EXPECT_EQ(s->m_BytesSent, 5);
    EXPECT_NE(s->m_Times[3], -1);
    EXPECT_EQ(s->GetFdMode() & S::eWriteReady, 0);
    char got[5];
    EXPECT_EQ(win::recv(peer, got, 5, 0), 5);
    EXPECT_EQ(std::string(got, 5), "hello");

    // Nobody reads: the buffers fill and Send takes nothing.
    const std::string chunk(1 << 16, 'x');
    int taken = 1;
    // Stops when a Send takes nothing. 4096 rounds of 65536 bytes, 256 MiB, are the bound should
    // the buffers never fill.
    for (int i = 0; i < 4096 && taken > 0; ++i) taken = s->Send(chunk.data(), int(chunk.size()));
    EXPECT_EQ(taken, 0);
    // A Send that takes nothing must not move the byte counter.
    const std::int64_t sent = s->m_BytesSent;
    EXPECT_EQ(s->Send(chunk.data(), int(chunk.size())), 0);
    EXPECT_EQ(s->m_BytesSent, sent);
    EXPECT_FALSE(s->m_Probe.deleted);
    // Without a registry entry a full buffer says -1.
    registry->RemoveSocket(s);
    EXPECT_EQ(s->Send(chunk.data(), int(chunk.size())), -1);
    delete s;
}

// The reset needs a moment to arrive, so the first sends may still succeed. The loop tries for
// about 2 seconds, 400 times 5 ms.
TEST_F(TcpSocketTest, SendOnAResetConnectionDeletesTheSocket) {
    peers::Listener listener;
    peers::Socket peer{win::INVALID_SOCKET};
    ProbeTcp* s = Connected(listener, peer);
    ResetOnClose(peer);
    peer.Close();
    std::string text;
    for (int i = 0; i < 400 && text.empty(); ++i) {
        try {
            s->Send("x", 1);
            win::Sleep(5);
        } catch (const XTOOSockErr& e) {
            // A text that isn't empty also ends the loop. That matters because the exception has
            // deleted the socket, and another Send would use freed memory.
            text = e.GetText();
        }
    }
    EXPECT_NE(text.find("send ()"), std::string::npos) << text;
    EXPECT_TRUE(probes.back().deleted);
}

TEST_F(TcpSocketTest, RecvCountsAndKeepsReadinessCurrent) {
    peers::Listener listener;
    peers::Socket peer{win::INVALID_SOCKET};
    ProbeTcp* s = Connected(listener, peer);
    // A length of zero returns 0 without touching the null buffer, even though nothing has
    // arrived.
    EXPECT_EQ(s->Recv(nullptr, 0), 0);
    ASSERT_EQ(win::send(peer, "abcdef", 6, 0), 6);
    ASSERT_TRUE(StepUntil([&] { return s->m_Probe.data.size() == 6; }));
    EXPECT_EQ(s->m_Probe.data, "abcdef");

    // Direct reads: readiness follows what is left.
    ASSERT_EQ(win::send(peer, "xyz", 3, 0), 3);
    ASSERT_TRUE(StepUntil([&] { return s->m_Probe.data.size() == 9; }));
    // The loop is not stepped after this send, so the two bytes stay in the socket for the direct
    // reads.
    ASSERT_EQ(win::send(peer, "12", 2, 0), 2);
    // Both bytes must be there before the first read. If the second came late, readiness would
    // rightly be off after one byte and the check would fail.
    ASSERT_TRUE(PeekShows(s->m_Socket, 2, 2));
    char byte;
    EXPECT_EQ(s->Recv(&byte, 1), 1);
    EXPECT_EQ(byte, '1');
    EXPECT_NE(s->GetFdMode() & S::eReadReady, 0);
    EXPECT_EQ(s->Recv(&byte, 1), 1);
    EXPECT_EQ(s->GetFdMode() & S::eReadReady, 0);
    // Reads through the loop and direct ones share the counter: 6 + 3 + 2 = 11.
    EXPECT_EQ(s->m_BytesReceived, 11);
    EXPECT_NE(s->m_Times[2], -1);

    // Nothing waiting: the socket is finished with the error it throws.
    try {
        s->Recv(&byte, 1);
        ADD_FAILURE() << "Recv with nothing waiting";
    } catch (const XTOOSockErr& e) {
        EXPECT_NE(std::string(e.GetText()).find("recv ()"), std::string::npos) << e.GetText();
        EXPECT_EQ(e.GetErrorCode(), win::WSAEWOULDBLOCK);
    }
    // The record is reached through the deque, since the error has deleted the socket that s
    // points to.
    EXPECT_TRUE(probes.back().deleted);
}

TEST_F(TcpSocketTest, RecvAfterThePeersCloseSaysMinusOne) {
    peers::Listener listener;
    peers::Socket peer{win::INVALID_SOCKET};
    ProbeTcp* s = Connected(listener, peer);
    peer.Close();
    // A peek of 0 shows that the close has arrived. Calling Recv earlier would find nothing
    // waiting, which throws and deletes the socket.
    ASSERT_TRUE(PeekShows(s->m_Socket, 1, 0));
    char byte;
    // An orderly end is a result and not an exception: Recv says -1, sets the last error and
    // leaves the socket alive, so the test deletes it below.
    EXPECT_EQ(s->Recv(&byte, 1), -1);
    EXPECT_EQ(win::WSAGetLastError(), kWsaClosedByPeer);
    EXPECT_EQ(s->m_BytesReceived, 0);
    delete s;
}

TEST_F(TcpSocketTest, EveryByteSentBeforeTheCloseIsDeliveredThenTheEndOnce) {
    peers::Listener listener;
    peers::Socket peer{win::INVALID_SOCKET};
    ProbeTcp* s = Connected(listener, peer);
    std::string stream;
    // The pattern repeats every 23 bytes, and a piece of 1000 is no multiple of that: it shifts
    // the letters by 11. A lost, doubled or swapped full piece would therefore show.
    for (int i = 0; i < 100000; ++i) stream.push_back(char('a' + i % 23));
    ASSERT_EQ(win::send(peer, stream.data(), int(stream.size()), 0), int(stream.size()));
    peer.Close();
    const Probe& p = s->m_Probe;
    ASSERT_TRUE(StepUntil([&] { return p.deleted; }, 2000));
    // Compared inside EXPECT_TRUE so that a failure prints the two sizes and not 100000 letters.
    EXPECT_TRUE(p.data == stream) << p.data.size() << " of " << stream.size() << " bytes";
    // The end shows once: as a Recv of -1, or from the close timer as 9999.
    const int ends = p.recvEnds + int(p.errors.size());
    EXPECT_EQ(ends, 1);
    // The error list is empty when the end came through Recv, so the code is checked just for the
    // other way.
    if (!p.errors.empty()) {
        EXPECT_EQ(p.errors[0], kWsaClosedByPeer);
    }
}

// The close timer's ticks, called directly on a connected probe.
TEST_F(TcpSocketTest, CloseTimerDrainsThenReportsTheEnd) {
    peers::Listener listener;
    struct Case {
        const char* what;
        // Either empty or exactly two characters, because the send below passes a fixed length of
        // 2.
        const char* pending;  // sent by the peer before the tick
        bool close, reset;
        int reads;                // Notify_Read calls of the tick
        std::vector<int> errors;  // Notify_Error calls of the tick
        bool activeAfter;
    };
    // Waiting data goes first: with "ab" and a close, the tick makes one read and reports no
    // error, leaving the end for a later tick. An error comes only when nothing is left to read,
    // and it costs the socket its life.
    const Case cases[] = {
        {"nothing yet", "", false, false, 0, {}, true},
        {"data waiting", "ab", false, false, 1, {}, true},
        {"data then close", "ab", true, false, 1, {}, true},
        {"closed and drained", "", true, false, 0, {kWsaClosedByPeer}, false},
        {"reset", "", false, true, 0, {win::WSAECONNRESET}, false},
    };
    SkippedCases skipped;
    for (const Case& c : cases) {
        if (skipped.Skip(c.reset && UnderWine(), c.what, "wine reads a polled reset as an orderly end, not WSAECONNRESET"))
            continue;
        peers::Socket peer{win::INVALID_SOCKET};
        ProbeTcp* s = Connected(listener, peer);
        const Probe& p = s->m_Probe;
        if (*c.pending) {
            ASSERT_EQ(win::send(peer, c.pending, 2, 0), 2);
        }
        if (c.reset) ResetOnClose(peer);
        if (c.close || c.reset) peer.Close();
        // What the peer did shows at the socket before the tick (a reset
        // is not peeked: that would consume it).
        if (c.reset) {
            // An error pending on the socket shows in the poll's result without being taken, so
            // the tick can still find it. The wait lasts at most 2000 ms.
            pollfd shown{s->m_Socket, POLLIN, 0};
            ASSERT_EQ(::poll(&shown, 1, 2000), 1) << c.what;
            ASSERT_TRUE(shown.revents & POLLERR) << c.what;
        } else {
            // One byte is asked for: 1 means data, also when a close follows it, 0 a close with
            // nothing left, and -1 nothing so far.
            ASSERT_TRUE(PeekShows(s->m_Socket, 1, *c.pending ? 1 : (c.close ? 0 : -1))) << c.what;
        }

        CZunSocketTimer& timer = s->BindCloseTimer();
        timer.Attach(registry);
        // Started so that IsActive has a meaning after the tick. The tick itself is called by hand
        // and the loop is not stepped, which fixes the number of reads.
        timer.Start(CZunTcpSocket::CCloseTimer::kIntervalUs, 0);
        try {
            timer.OnTimer();
        } catch (const XTOOSockErr&) {
            // Notify_Error's own error: the probe is gone with it.
        }
        EXPECT_EQ(p.reads, c.reads) << c.what;
        EXPECT_EQ(p.errors, c.errors) << c.what;
        EXPECT_EQ(p.deleted, !c.errors.empty()) << c.what;
        // The timer was obtained from the socket and s points to it, so both are left alone once
        // the probe has been deleted.
        if (!p.deleted) {
            EXPECT_EQ(timer.IsActive(), c.activeAfter) << c.what;
            EXPECT_EQ(p.data, c.pending) << c.what;
            delete s;
        }
    }
    skipped.Report();
}

// GetCloseTimer hands out the timer without binding it to the socket, unlike BindCloseTimer above.
// Its tick then has nothing to watch, so it stops and also lets go of the registry.
TEST_F(TcpSocketTest, CloseTimerWithoutSocketStopsItself) {
    probes.emplace_back();
    ProbeTcp s(registry, probes.back());
    CZunSocketTimer& timer = s.GetCloseTimer();
    timer.Attach(registry);
    timer.Start(CZunTcpSocket::CCloseTimer::kIntervalUs, 0);
    timer.OnTimer();
    EXPECT_FALSE(timer.IsActive());
    EXPECT_EQ(timer.m_pFdSockets, nullptr);
}

// Each update stores the growth since the one before: 1500 - 1000 = 500 sent, and 70 - 70 = 0
// received. The counters then become the base for the next update.
TEST_F(TcpSocketTest, StatisticsCountEachDirectionBetweenUpdates) {
    probes.emplace_back();
    ProbeTcp s(registry, probes.back());
    s.UpdateStatistics();
    EXPECT_EQ(s.m_LastSent, -1);  // nothing sent yet: unchanged
    s.m_BytesSent = 1000;
    s.m_BytesReceived = 70;
    s.UpdateStatistics();
    EXPECT_EQ(s.m_LastSent, 1000);
    EXPECT_EQ(s.m_LastReceived, 70);
    s.m_BytesSent = 1500;
    s.UpdateStatistics();
    EXPECT_EQ(s.m_LastSent, 500);
    EXPECT_EQ(s.m_LastReceived, 0);
    EXPECT_EQ(s.m_PrevBytesSent, 1500);
    // The last values become the argument less one, so 5 gives 4 and 0 gives -1, the mark of a new
    // socket. The counters and their bases go to zero.
    s.ResetStatistics(5);
    EXPECT_EQ(s.m_BytesSent + s.m_BytesReceived + s.m_PrevBytesSent + s.m_PrevBytesReceived, 0);
    EXPECT_EQ(s.m_LastSent, 4);
    EXPECT_EQ(s.m_LastReceived, 4);
    s.ResetStatistics(0);
    EXPECT_EQ(s.m_LastSent, -1);
}

// A stream socket whose system socket is IPv6: the same connect steps with
// the 28-byte address and Notify_Connected6.
class Ipv6Probe : public ProbeTcp {
public:
    // The base constructor has already made an IPv4 socket. It is closed and replaced before
    // AddSocket, so the registry gets the new handle. As registration happens here, NewProbe is
    // not used for this class.
    Ipv6Probe(CZunFdSockets* registry, Probe& probe) : ProbeTcp(registry, probe) {
        win::closesocket(m_Socket);
        m_Socket = win::socket(win::AF_INET6, win::SOCK_STREAM, win::IPPROTO_TCP);
        m_Family = win::AF_INET6;
        AddSocket();
    }
};

TEST_F(TcpSocketTest, Ipv6SocketConnectsWithItsOwnAddress) {
    peers::Socket listening{::socket(posix::kAfInet6, posix::kSockStream | SOCK_CLOEXEC, 0)};
    sockaddr_in6 local{};
    local.sin6_family = posix::kAfInet6;
    local.sin6_addr = in6addr_loopback;
    ASSERT_EQ(::bind(listening, reinterpret_cast<sockaddr*>(&local), sizeof local), 0);
    // Nobody accepts in this test: the system completes the handshake for a connection waiting in
    // the queue, and that is enough for the notification.
    ASSERT_EQ(::listen(listening, 1), 0);
    const win::USHORT port = peers::LocalPort(listening);

    probes.emplace_back();
    auto* s = new Ipv6Probe(registry, probes.back());
    // The numeric form takes an IPv4 address, which an IPv6 socket can't use, so it throws. The
    // socket survives and is used below.
    EXPECT_THROW(s->Connect(peers::kLoopback, port), XTOOSockErr);
    // The steps that Connect would take are done by hand: the address ::1, whose last byte is 1,
    // the port in network order, and the connect mode. ConnectAgain then starts the attempt and
    // answers 2, under way.
    s->m_Addr6.sin6_family = win::AF_INET6;
    s->m_Addr6.sin6_port = win::htons(port);
    s->m_Addr6.sin6_addr.s6_addr[15] = 1;
    s->SetFdMode(S::eConnect);
    EXPECT_EQ(s->ConnectAgain(0), 2);
    const Probe& p = s->m_Probe;
    ASSERT_TRUE(StepUntil([&] { return p.connects == 1; }));
    EXPECT_EQ(p.ip, 1u);
    EXPECT_EQ(p.port, port);
    EXPECT_EQ(p.ipText, "::1");
}

}  // namespace
