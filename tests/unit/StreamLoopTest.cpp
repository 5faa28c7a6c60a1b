// The loop's rules for stream sockets: level-triggered reads, the peer's
// close seen in except-only mode, connect completion, the close timer, the
// wake after a write that sent, and the wait slots of throttled directions.
#include <gtest/gtest.h>

#include <string>

#include "LoopSockets.h"
#include "PlatformSkips.h"
#include "errors/SocketErrors.h"
#include "net/WaitEvents.h"

namespace {

using loop::Seen;
using loop::StreamSocket;
using S = CZunSocket;

struct StreamLoop : loop::LoopFixture {
    peers::WinsockSession session;
    peers::Listener listener;

    // A stream socket connected to the listener and registered, and the
    // listener's end of the connection.
    StreamSocket* Connected(Seen& seen, peers::Socket& peer) {
        auto* s = new StreamSocket(registry, seen);
        s->ConnectTo(listener);
        peer.s = listener.Accept();
        EXPECT_NE(peer.s, win::INVALID_SOCKET);
        return s;
    }
    static void Send(const peers::Socket& peer, const std::string& data) {
        ASSERT_EQ(win::send(peer, data.data(), int(data.size()), 0), int(data.size()));
    }
};

TEST_F(StreamLoop, PeerCloseInExceptOnlyModeReachesNotifyErrorAs9999) {
    Seen& seen = Track();
    peers::Socket peer{win::INVALID_SOCKET};
    StreamSocket* s = Connected(seen, peer);
    s->SetFdMode(S::eDisableRead | S::eDisableWrite);
    ASSERT_EQ(s->GetFdMode(), S::eExcept);
    peer.Close();
    ASSERT_TRUE(StepUntil([&] { return seen.errors > 0; }));
    EXPECT_EQ(seen.lastError, kWsaClosedByPeer);
    EXPECT_TRUE(seen.deleted);  // the default Notify_Error ends the socket
    EXPECT_EQ(seen.reads, 0);
}

TEST_F(StreamLoop, DataInExceptOnlyModeIsNoError) {
    Seen& seen = Track();
    peers::Socket peer{win::INVALID_SOCKET};
    StreamSocket* s = Connected(seen, peer);
    s->SetFdMode(S::eDisableRead | S::eDisableWrite);
    Send(peer, "data");
    ASSERT_TRUE(Steps(3));
    EXPECT_EQ(seen.errors, 0);
    EXPECT_EQ(seen.reads, 0);
    EXPECT_FALSE(seen.deleted);
}

// Watching only for the close while data waits: the loop sleeps (the wait
// ends by its time-out, not by the socket) and still reports the close,
// however much data the peer left unread.
TEST_F(StreamLoop, ExceptOnlyModeSleepsWhileDataWaitsAndStillSeesTheClose) {
    SKIP_UNDER_WINE(wine::kCloseHeldBehindData);
    registry->m_Timeout = {0, 20000};
    Seen& seen = Track();
    peers::Socket peer{win::INVALID_SOCKET};
    StreamSocket* s = Connected(seen, peer);
    s->SetFdMode(S::eDisableRead | S::eDisableWrite);
    Send(peer, "data");
    ASSERT_TRUE(StepUntil([&] { return (s->GetFdMode() & S::eReadReady) != 0; }));
    int socketPasses = 0;
    for (int i = 0; i < 10; ++i) socketPasses += registry->Select() == 1;
    EXPECT_LE(socketPasses, 1);
    EXPECT_EQ(seen.errors, 0);
    peer.Close();
    ASSERT_TRUE(StepUntil([&] { return seen.errors > 0; }));
    EXPECT_EQ(seen.lastError, kWsaClosedByPeer);
    EXPECT_EQ(seen.reads, 0);
}

struct LevelCase {
    bool stream;
    int reads;
};

class UnreadData : public StreamLoop, public ::testing::WithParamInterface<LevelCase> {};

// Notify_Read leaves the data waiting: a stream socket is told again on
// every pass, a datagram socket only once (until it receives).
TEST_P(UnreadData, StreamReadsAreLevelTriggered) {
    Seen& seen = Track();
    peers::Socket peer{win::INVALID_SOCKET};
    loop::TestSocket* s;
    if (GetParam().stream) {
        s = Connected(seen, peer);
        Send(peer, "waiting");
    } else {
        s = new loop::UdpSocket(registry, seen);
        peers::Socket sender{peers::BoundUdp()};
        ASSERT_EQ(peers::SendTo(sender, s->m_Socket, "waiting"), 7);
    }
    s->onRead = [] { return S::eRead; };
    s->onWrite = [] { return 0; };  // no change of mode, so no new selection
    ASSERT_TRUE(StepUntil([&] { return seen.reads > 0; }));
    ASSERT_TRUE(Steps(3));
    EXPECT_EQ(seen.reads, GetParam().reads);
    EXPECT_EQ((s->GetFdMode() & S::eReadReady) != 0, GetParam().stream);
}

INSTANTIATE_TEST_SUITE_P(Kinds, UnreadData, ::testing::Values(LevelCase{true, 4}, LevelCase{false, 1}));

// FD_WRITE is an edge: once it has come, only the always-signalled slot
// brings the next pass at once while writing stays on.
TEST_F(StreamLoop, KnownWritableStreamMakesTheWaitReturnAtOnce) {
    Seen& seen = Track();
    peers::Socket peer{win::INVALID_SOCKET};
    StreamSocket* s = Connected(seen, peer);
    s->onWrite = [] { return 0; };
    ASSERT_TRUE(StepUntil([&] { return seen.writes > 0; }));
    ASSERT_NE(s->GetFdMode() & S::eWriteReady, 0);
    win::ResetEvent(thread.m_hWakeEvent);
    EXPECT_EQ(registry->Select(), 1);  // a socket slot, not the time-out
}

TEST_F(StreamLoop, CompletedConnectCallsConnectAgainWith100AndNoWriteBefore) {
    Seen& seen = Track();
    auto* s = new StreamSocket(registry, seen);
    s->onConnect = [&] { return S::eDisableConnect; };
    s->AddSocket();
    s->SetFdMode(S::eConnect);
    const win::sockaddr_in a = listener.Address();
    ASSERT_EQ(win::connect(s->m_Socket, peers::AsAddress(a), sizeof a), win::SOCKET_ERROR);
    ASSERT_EQ(win::WSAGetLastError(), win::WSAEWOULDBLOCK);
    ASSERT_TRUE(StepUntil([&] { return !s->connectHows.empty(); }));
    EXPECT_EQ(s->connectHows, std::vector<int>{100});
    EXPECT_EQ(seen.writes, 0);
    EXPECT_EQ(s->GetFdMode() & (S::eConnect | S::eAll), S::eAll);
    ASSERT_TRUE(StepUntil([&] { return seen.writes > 0; }));  // writing once connected
}

// A refused connect reaches Notify_Error: the default ends the socket, and a
// socket that lives on is not taken for connected.
TEST_F(StreamLoop, RefusedConnectReachesNotifyErrorAndNeverConnectAgain) {
    win::sockaddr_in closed;
    {
        peers::Listener gone;
        closed = gone.Address();
    }
    for (bool survives : {false, true}) {
        SCOPED_TRACE(survives);
        Seen& seen = Track();
        auto* s = new StreamSocket(registry, seen);
        if (survives) s->onError = [] { return 0; };
        s->AddSocket();
        s->SetFdMode(S::eConnect);
        win::connect(s->m_Socket, peers::AsAddress(closed), sizeof closed);
        ASSERT_TRUE(StepUntil([&] { return seen.errors > 0; }));
        EXPECT_EQ(seen.lastError, win::WSAECONNREFUSED);
        EXPECT_EQ(seen.deleted, !survives);
        if (!survives) continue;
        ASSERT_TRUE(Steps(3));
        EXPECT_TRUE(s->connectHows.empty());
        EXPECT_NE(s->GetFdMode() & S::eConnect, 0);
    }
}

struct ConnectErrorCase {
    const char* what;
    std::function<int(StreamSocket&)> answer;
    bool deleted;
};

class ConnectErrors : public StreamLoop, public ::testing::WithParamInterface<ConnectErrorCase> {};

TEST_P(ConnectErrors, AnErrorOfConnectCompletionEndsTheSocket) {
    Seen& seen = Track();
    auto* s = new StreamSocket(registry, seen);
    s->onConnect = [s] { return GetParam().answer(*s); };
    s->AddSocket();
    s->SetFdMode(S::eConnect);
    const win::sockaddr_in a = listener.Address();
    win::connect(s->m_Socket, peers::AsAddress(a), sizeof a);
    ASSERT_TRUE(StepUntil([&] { return seen.deleted || registry->GetMode(s) == S::eAll; })) << GetParam().what;
    EXPECT_EQ(seen.deleted, GetParam().deleted) << GetParam().what;
    EXPECT_EQ(registry->GetSocketCount(), GetParam().deleted ? 0u : 1u);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, ConnectErrors,
    ::testing::Values(ConnectErrorCase{"no socket carried", [](StreamSocket& s) -> int { s.RaiseError("c"); }, true},
                      ConnectErrorCase{"socket carried", [](StreamSocket& s) -> int { s.RaiseFatal("c"); }, true},
                      ConnectErrorCase{"close", [](StreamSocket& s) -> int { RaiseSockClose(&s); }, true},
                      ConnectErrorCase{"connected", [](StreamSocket&) { return int(S::eDisableConnect); }, false}));

struct CloseCase {
    bool dataBeforeClose;
    std::int64_t interval;
};

class PeerClose : public StreamLoop, public ::testing::WithParamInterface<CloseCase> {};

TEST_P(PeerClose, CloseArmsTheCloseTimerFasterWhenAReadCameInThePass) {
    Seen& seen = Track();
    peers::Socket peer{win::INVALID_SOCKET};
    StreamSocket* s = Connected(seen, peer);
    if (GetParam().dataBeforeClose) SKIP_UNDER_WINE(wine::kCloseHeldBehindData);
    s->onRead = [] { return S::eRead; };
    if (GetParam().dataBeforeClose) Send(peer, "last words");
    peer.Close();
    ASSERT_TRUE(StepUntil([&] { return s->closeTimerBinds > 0; }));
    EXPECT_EQ(s->closeTimerBinds, 1);
    EXPECT_TRUE(s->closeTimer.IsActive());
    EXPECT_EQ(s->closeTimer.m_pFdSockets, registry);
    EXPECT_EQ(s->closeTimer.m_Interval, GetParam().interval);
    EXPECT_EQ(seen.reads > 0, GetParam().dataBeforeClose);
}

INSTANTIATE_TEST_SUITE_P(Cases, PeerClose, ::testing::Values(CloseCase{true, 2000}, CloseCase{false, 200000}));

TEST_F(StreamLoop, ReadWhileTheCloseTimerIsSlowMakesItFast) {
    Seen& seen = Track();
    peers::Socket peer{win::INVALID_SOCKET};
    StreamSocket* s = Connected(seen, peer);
    s->onRead = [] { return S::eRead; };
    s->closeTimer.Attach(registry);
    s->closeTimer.Start(200000, 0);
    Send(peer, "late data");
    ASSERT_TRUE(StepUntil([&] { return seen.reads > 0; }));
    EXPECT_EQ(s->closeTimer.m_Interval, 2000);
    EXPECT_TRUE(s->closeTimer.IsActive());
}

struct WriteWakeCase {
    std::int64_t sent;
    bool woken;
};

class WriteWake : public StreamLoop, public ::testing::WithParamInterface<WriteWakeCase> {};

TEST_P(WriteWake, WriteThatSentAndWantsMoreWakesTheLoop) {
    Seen& seen = Track();
    peers::Socket peer{win::INVALID_SOCKET};
    StreamSocket* s = Connected(seen, peer);
    std::int64_t sendNow = 0;
    s->onWrite = [&] {
        s->bytesSent += sendNow;
        return S::eWrite;
    };
    ASSERT_TRUE(StepUntil([&] { return seen.writes > 0; }));
    win::ResetEvent(thread.m_hWakeEvent);
    sendNow = GetParam().sent;
    const int writes = seen.writes;
    ASSERT_TRUE(Steps(1));
    ASSERT_EQ(seen.writes, writes + 1);
    EXPECT_EQ(Woken(), GetParam().woken);
}

INSTANTIATE_TEST_SUITE_P(Cases, WriteWake, ::testing::Values(WriteWakeCase{0, false}, WriteWakeCase{10, true}));

// A stream socket that tells the order of a pass's snapshot: the pass asks
// each stream socket for its quota in that order.
class OrderedStream : public StreamSocket {
public:
    OrderedStream(CZunFdSockets* registry, Seen& seen, std::vector<OrderedStream*>& order)
        : StreamSocket(registry, seen), m_Order(order) {}
    SQuota GetQuota() override {
        m_Order.push_back(this);
        return quota;
    }

private:
    std::vector<OrderedStream*>& m_Order;
};

// With the registry past 86 sockets, one wait holds more than 258 handles:
// index 128 (the value of WAIT_ABANDONED_0) is the 43rd socket's own event,
// index 258 (the value of WAIT_TIMEOUT) the 86th socket's send limiter. Each
// is a socket's handle that ended the wait, not a time-out.
TEST_F(StreamLoop, WaitIndicesWithTheValuesOfOtherResultsAreSocketHandles) {
    SKIP_ON_WINDOWS("a registry holds at most 20 sockets, so no wait index reaches 128");
    constexpr std::size_t kSockets = 90;
    peers::Listener many{int(kSockets)};
    std::vector<OrderedStream*> order;
    for (std::size_t i = 0; i < kSockets; ++i) {
        auto* s = new OrderedStream(registry, Track(), order);
        s->ConnectTo(many);
    }
    ASSERT_TRUE(Steps(3));  // the connections' first events are taken
    order.clear();
    ASSERT_TRUE(Steps(1));
    ASSERT_EQ(order.size(), kSockets);
    const std::vector<OrderedStream*> snapshot = order;
    peers::Event quiet, signalled;
    const struct {
        std::size_t position;
        CZunStreamSocketView::SQuota quota;
        win::HANDLE handle;
    } cases[] = {
        {42, {-1, -1, nullptr, nullptr}, snapshot[42]->m_hEvent},  // index 128: slot 0
        {85, {0, -1, signalled, nullptr}, signalled},              // index 258: slot 1, sending throttled
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.position);
        // Every other socket waits on limiter events that stay quiet.
        for (OrderedStream* s : snapshot) s->quota = {0, 0, quiet, quiet};
        snapshot[c.position]->quota = c.quota;
        win::ResetEvent(thread.m_hWakeEvent);
        win::SetEvent(c.handle);
        order.clear();
        EXPECT_EQ(registry->Select(), 1);
        EXPECT_EQ(order, snapshot);
        win::ResetEvent(c.handle);
    }
}

// Handles that stand for themselves in the slot table.
const win::HANDLE kSocketEvent = reinterpret_cast<win::HANDLE>(0x10);
const win::HANDLE kSendEvent = reinterpret_cast<win::HANDLE>(0x20);
const win::HANDLE kRecvEvent = reinterpret_cast<win::HANDLE>(0x30);
enum Slot { kSock, kSend, kRecv, kNever, kAlways };

struct SlotCase {
    int send, recv, mode;
    Slot expected[3];
};

class StreamSlots : public ::testing::TestWithParam<SlotCase> {};

TEST_P(StreamSlots, ThrottledDirectionWaitsForItsLimiterAndKnownReadinessReturnsAtOnce) {
    const win::HANDLE names[] = {kSocketEvent, kSendEvent, kRecvEvent, NeverSignalledEvent(), AlwaysSignalledEvent()};
    win::HANDLE slots[3];
    CZunFdSockets::FillStreamSlots(slots, kSocketEvent, GetParam().mode,
                                   {GetParam().send, GetParam().recv, kSendEvent, kRecvEvent});
    for (int i = 0; i < 3; ++i) {
        EXPECT_EQ(slots[i], names[GetParam().expected[i]]) << "slot " << i;
    }
}

INSTANTIATE_TEST_SUITE_P(
    Cases, StreamSlots,
    ::testing::Values(SlotCase{-1, -1, S::eAll, {kSock, kNever, kNever}},
                      SlotCase{-1, -1, S::eRead | S::eReadReady, {kAlways, kNever, kNever}},
                      SlotCase{-1, -1, S::eWrite | S::eWriteReady, {kAlways, kNever, kNever}},
                      SlotCase{-1, -1, S::eExcept | S::eReadReady | S::eWriteReady, {kSock, kNever, kNever}},
                      SlotCase{0, 0, S::eAll | S::eReadReady, {kNever, kSend, kRecv}},
                      SlotCase{5, 0, S::eWrite, {kSock, kNever, kRecv}},
                      SlotCase{5, 0, S::eWrite | S::eWriteReady, {kAlways, kNever, kRecv}},
                      SlotCase{5, 0, S::eRead, {kNever, kNever, kRecv}},
                      SlotCase{0, 5, S::eRead, {kSock, kSend, kNever}},
                      SlotCase{0, 5, S::eExcept, {kSock, kSend, kNever}},
                      SlotCase{0, 5, S::eWrite, {kNever, kSend, kNever}},
                      SlotCase{0, 5, S::eRead | S::eReadReady, {kAlways, kSend, kNever}},
                      SlotCase{0, 5, S::eExcept | S::eReadReady, {kNever, kSend, kNever}}));

struct QuotaWaitCase {
    int quota;
    bool setRecvEvent;
    int select;
};

class ThrottledWait : public StreamLoop, public ::testing::WithParamInterface<QuotaWaitCase> {};

// Data waits and is known: without quota the pass waits for the limiters,
// not for the socket; the receive limiter's event ends that wait.
TEST_P(ThrottledWait, PassWaitsForQuotaInsteadOfTheSocket) {
    Seen& seen = Track();
    peers::Socket peer{win::INVALID_SOCKET};
    StreamSocket* s = Connected(seen, peer);
    s->onRead = [] { return S::eRead; };
    Send(peer, "waiting");
    ASSERT_TRUE(StepUntil([&] { return seen.reads > 0; }));
    peers::Event sendEvent, recvEvent;
    s->quota = {GetParam().quota, GetParam().quota, sendEvent, recvEvent};
    if (GetParam().setRecvEvent) win::SetEvent(recvEvent);
    win::ResetEvent(thread.m_hWakeEvent);
    EXPECT_EQ(registry->Select(), GetParam().select);
}

INSTANTIATE_TEST_SUITE_P(Cases, ThrottledWait,
                         ::testing::Values(QuotaWaitCase{-1, false, 1}, QuotaWaitCase{0, false, 0},
                                           QuotaWaitCase{0, true, 1}));

}  // namespace
