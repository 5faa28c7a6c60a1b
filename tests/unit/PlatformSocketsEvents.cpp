// Network-event recording (event selection, enumeration, waits over socket
// events), over loopback inside the test's own network namespace.
#include <thread>
#include <vector>

#include "PlatformSkips.h"
#include "PlatformSocketPeers.h"

// Inside namespace win, the layer's names win over the system's of the same
// spelling that the native peers bring in.
namespace win {
namespace {

using namespace peers;

class PlatformSocketsEvents : public ::testing::Test {
    WinsockSession m_Session;
};

enum class Receive { Recv, RecvFrom, Peek };

// One receive call of at most `size` bytes; its result.
int ReceiveOnce(SOCKET s, Receive how, char* buffer, int size) {
    switch (how) {
        case Receive::Recv:
            return recv(s, buffer, size, 0);
        case Receive::RecvFrom: {
            sockaddr_in from{};
            int length = sizeof from;
            return recvfrom(s, buffer, size, 0, reinterpret_cast<sockaddr*>(&from), &length);
        }
        case Receive::Peek:
            return recv(s, buffer, size, MSG_PEEK);
    }
    return SOCKET_ERROR;
}

// FD_READ is recorded once; only a receive call (a peek too) re-enables it,
// and then it is recorded again while data remains.
TEST_F(PlatformSocketsEvents, ReadIsRecordedAgainOnlyAfterAReceive) {
    for (bool stream : {false, true}) {
        for (Receive how : {Receive::Recv, Receive::RecvFrom, Receive::Peek}) {
            SCOPED_TRACE(std::string(stream ? "stream " : "datagram ") + char('0' + int(how)));
            TcpPair pair;
            Socket sender{BoundUdp()}, udp{BoundUdp()};
            const SOCKET receiver = stream ? pair.client.s : udp.s;
            Event event;
            ASSERT_EQ(WSAEventSelect(receiver, event, FD_READ), 0);
            EXPECT_EQ(WaitOn(event, 0), WAIT_TIMEOUT);
            for (const char* data : {"one", "two"}) {
                if (stream)
                    ASSERT_EQ(send(pair.server, data, 3, 0), 3);
                else
                    ASSERT_EQ(SendTo(sender, receiver, data), 3);
            }
            ASSERT_EQ(WaitOn(event), WAIT_OBJECT_0);
            WSANETWORKEVENTS events = Enumerate(receiver, event);
            EXPECT_EQ(events.lNetworkEvents, FD_READ);
            EXPECT_EQ(events.iErrorCode[FD_READ_BIT], 0);
            // Data is still waiting, but no receive call has been made.
            EXPECT_EQ(WaitOn(event, 20), WAIT_TIMEOUT);
            EXPECT_EQ(Enumerate(receiver, event).lNetworkEvents, 0);

            // One datagram, or part of the stream: data remains either way.
            char buffer[3];
            const int size = stream ? 2 : 3;
            EXPECT_EQ(ReceiveOnce(receiver, how, buffer, size), size);
            EXPECT_EQ(WaitOn(event), WAIT_OBJECT_0);
            EXPECT_EQ(Enumerate(receiver, event).lNetworkEvents, FD_READ);
            EXPECT_EQ(WaitOn(event, 0), WAIT_TIMEOUT);  // the enumeration reset the event
        }
    }
}

// Data that arrived before the selection is recorded by the selection itself,
// and an enumeration without a wait sees what holds.
TEST_F(PlatformSocketsEvents, SelectionAndEnumerationSeeWhatAlreadyHolds) {
    Socket sender{BoundUdp()}, receiver{BoundUdp()};
    ASSERT_EQ(SendTo(sender, receiver, "early"), 5);
    Event event;
    ASSERT_EQ(WSAEventSelect(receiver, event, FD_READ | FD_WRITE), 0);
    EXPECT_EQ(WaitOn(event, 0), WAIT_OBJECT_0);  // signalled by the selection
    EXPECT_EQ(Enumerate(receiver, event).lNetworkEvents, FD_READ | FD_WRITE);

    Socket quiet{BoundUdp()};
    ASSERT_EQ(WSAEventSelect(quiet, event, FD_READ), 0);
    ASSERT_EQ(SendTo(sender, quiet, "late"), 4);
    EXPECT_EQ(Enumerate(quiet, nullptr).lNetworkEvents, FD_READ);
    EXPECT_EQ(WaitOn(event, 0), WAIT_OBJECT_0);  // no event given: not reset
    SKIP_UNDER_WINE(wine::kNoRecordAtReselection);
    // A new selection clears the record and records again what holds.
    ASSERT_EQ(WSAEventSelect(quiet, event, FD_READ), 0);
    EXPECT_EQ(Enumerate(quiet, event).lNetworkEvents, FD_READ);
    EXPECT_EQ(WaitOn(event, 0), WAIT_TIMEOUT);
}

// Fills the socket's send buffer; true once a send would block.
bool FillSendBuffer(SOCKET s) {
    static const std::vector<char> chunk(65536, 'x');
    for (int i = 0; i < 4096; ++i) {
        if (send(s, chunk.data(), int(chunk.size()), 0) == SOCKET_ERROR) return WSAGetLastError() == WSAEWOULDBLOCK;
    }
    return false;
}

// Reads whatever waits on a non-blocking socket; the number of bytes.
long long Drain(SOCKET s) {
    static std::vector<char> buffer(65536);
    long long total = 0;
    for (int i = 0; i < 100000; ++i) {
        const int n = recv(s, buffer.data(), int(buffer.size()), 0);
        if (n <= 0) break;
        total += n;
    }
    return total;
}

// FD_WRITE comes with the connection, then not again until a send has failed
// with WSAEWOULDBLOCK and room has returned.
TEST_F(PlatformSocketsEvents, WriteIsAnEdge) {
    Listener listener;
    Socket client{socket(AF_INET, SOCK_STREAM, IPPROTO_TCP)};
    Event event;
    ASSERT_EQ(WSAEventSelect(client, event, FD_CONNECT | FD_WRITE), 0);
    EXPECT_EQ(Enumerate(client, event).lNetworkEvents, 0);  // not writable before a connection
    const sockaddr_in a = listener.Address();
    ASSERT_EQ(connect(client, AsAddress(a), sizeof a), SOCKET_ERROR);
    EXPECT_EQ(WSAGetLastError(), WSAEWOULDBLOCK);
    Socket server{listener.Accept()};
    LONG seen = 0;
    for (int i = 0; i < 4 && seen != (FD_CONNECT | FD_WRITE); ++i) {
        ASSERT_EQ(WaitOn(event), WAIT_OBJECT_0);
        const WSANETWORKEVENTS events = Enumerate(client, event);
        EXPECT_EQ(events.iErrorCode[FD_CONNECT_BIT], 0);
        EXPECT_EQ(events.iErrorCode[FD_WRITE_BIT], 0);
        seen |= events.lNetworkEvents;
    }
    EXPECT_EQ(seen, FD_CONNECT | FD_WRITE);

    EXPECT_EQ(send(client, "abc", 3, 0), 3);
    EXPECT_EQ(WaitOn(event, 20), WAIT_TIMEOUT);  // writable all along, yet no new FD_WRITE
    ASSERT_TRUE(FillSendBuffer(client));
    EXPECT_EQ(WaitOn(event, 20), WAIT_TIMEOUT);        // no room yet
    ASSERT_EQ(WSAEventSelect(server, nullptr, 0), 0);  // non-blocking, for the drain
    DWORD result = WAIT_TIMEOUT;
    for (int i = 0; i < 200 && result == WAIT_TIMEOUT; ++i) {
        Drain(server);
        result = WaitOn(event, 50);
    }
    ASSERT_EQ(result, WAIT_OBJECT_0);
    EXPECT_EQ(Enumerate(client, event).lNetworkEvents, FD_WRITE);
    Drain(server);
    EXPECT_EQ(WaitOn(event, 20), WAIT_TIMEOUT);  // once per would-block
}

TEST_F(PlatformSocketsEvents, WriteComesWithTheBindOfADatagramSocket) {
    Socket udp{socket(AF_INET, SOCK_DGRAM, IPPROTO_UDP)};
    Event event;
    ASSERT_EQ(WSAEventSelect(udp, event, FD_READ | FD_WRITE), 0);
    // Left to the implementation; wine records FD_WRITE at the selection.
    SKIP_UNDER_WINE("FD_WRITE before a datagram socket's bind is recorded at the selection");
    EXPECT_EQ(WaitOn(event, 0), WAIT_TIMEOUT);  // not bound: nothing to send from
    const sockaddr_in a = Ipv4(kLoopback, 0);
    ASSERT_EQ(bind(udp, AsAddress(a), sizeof a), 0);
    ASSERT_EQ(WaitOn(event), WAIT_OBJECT_0);
    EXPECT_EQ(Enumerate(udp, event).lNetworkEvents, FD_WRITE);
    EXPECT_EQ(WaitOn(event, 20), WAIT_TIMEOUT);
}

TEST_F(PlatformSocketsEvents, ConnectIsRecordedOnceWithItsOutcome) {
    Listener listener;
    // A bound stream socket that does not listen: its port refuses.
    Socket closedPort{socket(AF_INET, SOCK_STREAM, IPPROTO_TCP)};
    const sockaddr_in any = Ipv4(kLoopback, 0);
    ASSERT_EQ(bind(closedPort, AsAddress(any), sizeof any), 0);
    const struct {
        sockaddr_in target;
        int code;
        LONG events;
    } cases[] = {
        {listener.Address(), 0, FD_CONNECT | FD_WRITE},
        {Ipv4(kLoopback, LocalPort(closedPort)), WSAECONNREFUSED, FD_CONNECT},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.code);
        Socket client{socket(AF_INET, SOCK_STREAM, IPPROTO_TCP)};
        Event event;
        ASSERT_EQ(WSAEventSelect(client, event, FD_CONNECT | FD_WRITE | FD_READ | FD_CLOSE), 0);
        ASSERT_EQ(connect(client, AsAddress(c.target), sizeof c.target), SOCKET_ERROR);
        EXPECT_EQ(WSAGetLastError(), WSAEWOULDBLOCK);
        ASSERT_EQ(WaitOn(event), WAIT_OBJECT_0);
        const WSANETWORKEVENTS events = Enumerate(client, event);
        EXPECT_EQ(events.lNetworkEvents, c.events);
        EXPECT_EQ(events.iErrorCode[FD_CONNECT_BIT], c.code);
        if (c.code == 0) SKIP_UNDER_WINE("the event is signalled again after a connection's FD_CONNECT and FD_WRITE");
        EXPECT_EQ(WaitOn(event, 20), WAIT_TIMEOUT);  // once
        if (c.code == 0) {
            Socket accepted{listener.Accept()};
            EXPECT_EQ(connect(client, AsAddress(c.target), sizeof c.target), SOCKET_ERROR);
            EXPECT_EQ(WSAGetLastError(), WSAEISCONN);
        }
    }
}

// A peer that accepts and resets at once: the connection was made, so
// FD_CONNECT carries 0 even when the reset came before anyone looked; the
// reset is the FD_CLOSE that follows.
TEST_F(PlatformSocketsEvents, ConnectionResetAtOnceStillConnectsFirst) {
    Listener listener;
    Socket client{socket(AF_INET, SOCK_STREAM, IPPROTO_TCP)};
    Event event;
    ASSERT_EQ(WSAEventSelect(client, event, FD_CONNECT), 0);  // as while a connect is pending
    const sockaddr_in a = listener.Address();
    ASSERT_EQ(connect(client, AsAddress(a), sizeof a), SOCKET_ERROR);
    EXPECT_EQ(WSAGetLastError(), WSAEWOULDBLOCK);
    Socket accepted{listener.Accept()};
    const ::linger abort{1, 0};
    ASSERT_EQ(::setsockopt(accepted, posix::kSolSocket, SO_LINGER, &abort, sizeof abort), 0);
    accepted.Close();
    pollfd reset{client, POLLIN, 0};  // the system's own view, which records nothing
    ASSERT_EQ(::poll(&reset, 1, 10000), 1);

    ASSERT_EQ(WaitOn(event), WAIT_OBJECT_0);
    WSANETWORKEVENTS events = Enumerate(client, event);
    EXPECT_EQ(events.lNetworkEvents, FD_CONNECT);
    EXPECT_EQ(events.iErrorCode[FD_CONNECT_BIT], 0);
    ASSERT_EQ(WSAEventSelect(client, event, FD_READ | FD_WRITE | FD_CLOSE), 0);
    events = Enumerate(client, event);
    EXPECT_EQ(events.lNetworkEvents & FD_CLOSE, FD_CLOSE);
    SKIP_UNDER_WINE(wine::kResetClosesWithZero);
    EXPECT_EQ(events.iErrorCode[FD_CLOSE_BIT], WSAECONNRESET);
    EXPECT_EQ(events.lNetworkEvents & FD_READ, 0);
}

// A listener whose accept queue is full drops new handshakes, so a connect to
// it stays in progress.
TEST_F(PlatformSocketsEvents, ConnectInProgressRefusesASecondAttempt) {
    Listener listener(0);
    const sockaddr_in a = listener.Address();
    Socket first{socket(AF_INET, SOCK_STREAM, IPPROTO_TCP)};
    ASSERT_EQ(connect(first, AsAddress(a), sizeof a), 0);  // fills the queue
    Socket second{socket(AF_INET, SOCK_STREAM, IPPROTO_TCP)};
    Event event;
    ASSERT_EQ(WSAEventSelect(second, event, FD_CONNECT), 0);
    ASSERT_EQ(connect(second, AsAddress(a), sizeof a), SOCKET_ERROR);
    EXPECT_EQ(WSAGetLastError(), WSAEWOULDBLOCK);
    ASSERT_EQ(connect(second, AsAddress(a), sizeof a), SOCKET_ERROR);
    EXPECT_EQ(WSAGetLastError(), WSAEALREADY);
}

// Collects the events of bounded waits until FD_CLOSE shows; counts them.
struct CloseWatch {
    LONG seen = 0;
    int closes = 0;
    int closeCode = -1;
    void Run(SOCKET s, WSAEVENT event) {
        for (int i = 0; i < 10 && closes == 0; ++i) {
            if (WaitOn(event) != WAIT_OBJECT_0) return;
            Add(Enumerate(s, event));
        }
    }
    void Add(const WSANETWORKEVENTS& events) {
        seen |= events.lNetworkEvents;
        if (events.lNetworkEvents & FD_CLOSE) {
            ++closes;
            closeCode = events.iErrorCode[FD_CLOSE_BIT];
        }
    }
};

// The peer's orderly close is recorded once with error 0, even though data is
// still unread; the data is delivered after it.
TEST_F(PlatformSocketsEvents, OrderlyCloseOnceWithUnreadData) {
    SKIP_UNDER_WINE(wine::kCloseHeldBehindData);
    TcpPair pair;
    Event event;
    ASSERT_EQ(WSAEventSelect(pair.client, event, FD_READ | FD_CLOSE), 0);
    ASSERT_EQ(send(pair.server, "hello", 5, 0), 5);
    pair.server.Close();
    CloseWatch watch;
    watch.Run(pair.client, event);
    EXPECT_EQ(watch.closes, 1);
    EXPECT_EQ(watch.closeCode, 0);
    EXPECT_EQ(watch.seen, FD_READ | FD_CLOSE);
    EXPECT_EQ(WaitOn(event, 20), WAIT_TIMEOUT);

    char buffer[16];
    ASSERT_EQ(recv(pair.client, buffer, sizeof buffer, 0), 5);
    EXPECT_EQ(std::string(buffer, 5), "hello");
    // Only the end of the stream is left: neither FD_READ nor FD_CLOSE again.
    EXPECT_EQ(WaitOn(event, 20), WAIT_TIMEOUT);
    EXPECT_EQ(Enumerate(pair.client, event).lNetworkEvents, 0);
    EXPECT_EQ(recv(pair.client, buffer, sizeof buffer, 0), 0);
}

// A peer that closes with data it never read resets the connection.
TEST_F(PlatformSocketsEvents, ResetIsRecordedOnceAndSendsNeverRaiseASignal) {
    TcpPair pair;
    Event event;
    ASSERT_EQ(WSAEventSelect(pair.client, event, FD_READ | FD_CLOSE), 0);
    ASSERT_EQ(send(pair.client, "unread", 6, 0), 6);
    char byte;
    ASSERT_EQ(recv(pair.server, &byte, 1, MSG_PEEK), 1);  // it arrived (blocking peek)
    pair.server.Close();
    CloseWatch watch;
    watch.Run(pair.client, event);
    EXPECT_EQ(watch.closes, 1);
    SKIP_UNDER_WINE(wine::kResetClosesWithZero);
    EXPECT_EQ(watch.closeCode, WSAECONNRESET);
    EXPECT_EQ(WaitOn(event, 20), WAIT_TIMEOUT);
    // A process killed by SIGPIPE would end the test program here.
    for (int i = 0; i < 3; ++i) {
        EXPECT_EQ(send(pair.client, "more", 4, 0), SOCKET_ERROR);
        EXPECT_EQ(WSAGetLastError(), WSAECONNRESET);
    }
}

TEST_F(PlatformSocketsEvents, WaitReturnsTheLowestSignalledSocketEvent) {
    Socket sender{BoundUdp()}, first{BoundUdp()}, second{BoundUdp()};
    Event never, firstEvent, secondEvent;
    ASSERT_EQ(WSAEventSelect(first, firstEvent, FD_READ), 0);
    ASSERT_EQ(WSAEventSelect(second, secondEvent, FD_READ), 0);
    const HANDLE handles[] = {never, secondEvent, never, firstEvent};
    EXPECT_EQ(WaitForMultipleObjects(4, handles, FALSE, 0), WAIT_TIMEOUT);
    ASSERT_EQ(SendTo(sender, first, "a"), 1);
    ASSERT_EQ(SendTo(sender, second, "b"), 1);
    EXPECT_EQ(WaitForMultipleObjects(4, handles, FALSE, 10000), WAIT_OBJECT_0 + 1);
    EXPECT_EQ(Enumerate(second, secondEvent).lNetworkEvents, FD_READ);
    EXPECT_EQ(WaitForMultipleObjects(4, handles, FALSE, 10000), WAIT_OBJECT_0 + 3);
}

// A condition that holds is recorded by the wait even when a later handle
// is already signalled: the lowest index wins, the socket's event included.
// The enumeration that follows reports what that wait recorded, and a receive
// made since the wait is taken into account (FD_READ recorded again while
// data remains).
TEST_F(PlatformSocketsEvents, WaitRecordsHeldConditionsBeforeALaterSignalledHandle) {
    SKIP_UNDER_WINE(wine::kRecordsLater);
    for (bool stream : {false, true}) {
        SCOPED_TRACE(stream ? "stream" : "datagram");
        TcpPair pair;
        Socket sender{BoundUdp()}, udp{BoundUdp()};
        const SOCKET receiver = stream ? pair.client.s : udp.s;
        Event event, set;
        SetEvent(set);
        ASSERT_EQ(WSAEventSelect(receiver, event, FD_READ), 0);
        const HANDLE handles[] = {event, set};
        EXPECT_EQ(WaitForMultipleObjects(2, handles, FALSE, 0), WAIT_OBJECT_0 + 1);
        for (const char* data : {"one", "two"}) {
            if (stream)
                ASSERT_EQ(send(pair.server, data, 3, 0), 3);
            else
                ASSERT_EQ(SendTo(sender, receiver, data), 3);
        }
        EXPECT_EQ(WaitForMultipleObjects(2, handles, FALSE, 0), WAIT_OBJECT_0);
        EXPECT_EQ(Enumerate(receiver, event).lNetworkEvents, FD_READ);
        // Read disabled: the wait ends on the later handle.
        EXPECT_EQ(WaitForMultipleObjects(2, handles, FALSE, 0), WAIT_OBJECT_0 + 1);
        char buffer[3];
        ASSERT_EQ(recv(receiver, buffer, stream ? 2 : 3, 0), stream ? 2 : 3);
        EXPECT_EQ(Enumerate(receiver, event).lNetworkEvents, FD_READ);  // data remains
        EXPECT_EQ(WaitForMultipleObjects(2, handles, FALSE, 0), WAIT_OBJECT_0 + 1);
    }
}

// A peek right after a wait tells what the wait saw: nothing waiting, the
// data, then the peer's close.
TEST_F(PlatformSocketsEvents, PeekAfterAWaitTellsWhatWaits) {
    SKIP_UNDER_WINE(wine::kRecordsLater);
    TcpPair pair;
    Event event, set;
    SetEvent(set);
    ASSERT_EQ(WSAEventSelect(pair.client, event, FD_READ | FD_CLOSE), 0);
    const HANDLE handles[] = {event, set};
    char byte;
    EXPECT_EQ(WaitForMultipleObjects(2, handles, FALSE, 0), WAIT_OBJECT_0 + 1);
    EXPECT_EQ(recv(pair.client, &byte, 1, MSG_PEEK), SOCKET_ERROR);
    EXPECT_EQ(WSAGetLastError(), WSAEWOULDBLOCK);

    ASSERT_EQ(send(pair.server, "x", 1, 0), 1);
    EXPECT_EQ(WaitForMultipleObjects(2, handles, FALSE, 10000), WAIT_OBJECT_0);
    EXPECT_EQ(Enumerate(pair.client, event).lNetworkEvents, FD_READ);
    EXPECT_EQ(recv(pair.client, &byte, 1, MSG_PEEK), 1);
    EXPECT_EQ(recv(pair.client, &byte, 1, 0), 1);

    pair.server.Close();
    EXPECT_EQ(WaitForMultipleObjects(2, handles, FALSE, 10000), WAIT_OBJECT_0);
    EXPECT_EQ(Enumerate(pair.client, event).lNetworkEvents, FD_CLOSE);
    EXPECT_EQ(recv(pair.client, &byte, 1, MSG_PEEK), 0);
}

// The event loop's layout: two wake slots, then three slots per socket, the
// empty ones filled with the never-signalled event; far above 20 sockets
// where one wait holds them (Windows: 20).
TEST_F(PlatformSocketsEvents, WaitOverALargeRegistry) {
    const int count = (MAXIMUM_WAIT_OBJECTS - 2) / 3 < 40 ? int(MAXIMUM_WAIT_OBJECTS - 2) / 3 : 40;
    Event never, wake;
    Socket sender{BoundUdp()};
    std::vector<std::unique_ptr<Socket>> sockets;
    std::vector<std::unique_ptr<Event>> events;
    std::vector<HANDLE> handles = {wake, wake};
    for (int i = 0; i < count; ++i) {
        sockets.push_back(std::make_unique<Socket>(BoundUdp()));
        events.push_back(std::make_unique<Event>());
        ASSERT_EQ(WSAEventSelect(*sockets[i], *events[i], FD_READ), 0);
        handles.insert(handles.end(), {*events[i], never, never});
    }
    const DWORD n = DWORD(handles.size());
    EXPECT_EQ(WaitForMultipleObjects(n, handles.data(), FALSE, 0), WAIT_TIMEOUT);
    for (int target : {count - 3, 0, count / 2 + 1}) {
        // Sent from another thread while the wait sleeps.
        std::thread late([&] {
            Sleep(5);
            SendTo(sender, *sockets[target], "x");
        });
        const DWORD result = WaitForMultipleObjects(n, handles.data(), FALSE, 10000);
        late.join();
        EXPECT_EQ(result, WAIT_OBJECT_0 + 2 + 3 * DWORD(target));
        EXPECT_EQ(Enumerate(*sockets[target], *events[target]).lNetworkEvents, FD_READ);
        char byte;
        EXPECT_EQ(recv(*sockets[target], &byte, 1, 0), 1);
    }
    SetEvent(wake);
    ASSERT_EQ(SendTo(sender, *sockets[0], "y"), 1);
    EXPECT_EQ(WaitForMultipleObjects(n, handles.data(), FALSE, 0), WAIT_OBJECT_0);
}

TEST_F(PlatformSocketsEvents, ClosingTheSocketOrTheEventEndsTheAssociation) {
    Socket sender{BoundUdp()};
    Socket receiver{BoundUdp()};
    auto event = std::make_unique<Event>();
    ASSERT_EQ(WSAEventSelect(receiver, *event, FD_READ), 0);
    event.reset();  // the socket must not signal a closed event
    ASSERT_EQ(SendTo(sender, receiver, "x"), 1);
    Event other;
    EXPECT_EQ(WaitOn(other, 0), WAIT_TIMEOUT);
    ASSERT_EQ(WSAEventSelect(receiver, other, FD_READ), 0);
    EXPECT_EQ(WaitOn(other, 0), WAIT_OBJECT_0);
    ResetEvent(other);
    receiver.Close();
    EXPECT_EQ(WaitOn(other, 0), WAIT_TIMEOUT);
    // Ending the association with mask 0 leaves the socket silent.
    Socket third{BoundUdp()};
    ASSERT_EQ(WSAEventSelect(third, other, FD_READ), 0);
    ASSERT_EQ(WSAEventSelect(third, nullptr, 0), 0);
    ASSERT_EQ(SendTo(sender, third, "z"), 1);
    EXPECT_EQ(WaitOn(other, 0), WAIT_TIMEOUT);
}

}  // namespace
}  // namespace win
