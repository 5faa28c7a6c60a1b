// The stream socket's limiters, rate histories and shaper hook.
#include <gtest/gtest.h>

#include <string>

#include "LoopSockets.h"
#include "base/Win32Lock.h"
#include "net/TcpSocket.h"
#include "shaper/ShaperTree.h"

namespace {

using S = CZunSocket;

// A timeout of zero asks for the state and returns at once, so a check on an unset event doesn't
// hang the test.
bool IsSet(win::HANDLE event) { return win::WaitForSingleObject(event, 0) == win::WAIT_OBJECT_0; }

// A stream socket that records its connect and the shaper's ticks.
class ShapedTcp : public CZunTcpSocket {
public:
    explicit ShapedTcp(CZunFdSockets* registry) : CZunTcpSocket(registry) {}
    // Sets the flag that Connected waits for while it steps the loop.
    int Notify_Connected(unsigned, unsigned short, const char*) override {
        connected = true;
        return eExcept;
    }
    void OnShaperTick(CZunTcpShaper* node) override {
        ++ticks;
        tickNode = node;
    }
    bool connected = false;
    int ticks = 0;
    CZunTcpShaper* tickNode = nullptr;
};

// Bases are built left to right and destroyed in reverse, so listing this one first sets the
// library up before the loop fixture and keeps it until the fixture is gone. As a member of the
// derived fixture it would come too late and go too early.
struct LibraryFirst {
    loop::PublishedLibrary library;
};

struct TcpSocketShaping : LibraryFirst, loop::LoopFixture {
    // A socket connected through the loop to the listener, its peer accepted.
    ShapedTcp* Connected(const peers::Listener& listener, peers::Socket& peer) {
        auto* s = new ShapedTcp(registry);
        s->AddSocket();
        // 2 means that the connect is under way. The listener can accept before the socket learns
        // of it; the steps of the loop then deliver the notification.
        EXPECT_EQ(s->Connect(peers::kLoopback, listener.Port()), 2);
        peer.s = listener.Accept();
        EXPECT_TRUE(StepUntil([&] { return s->connected; }));
        return s;
    }
};

// Waits (bounded) until `n` bytes are waiting on the socket.
bool Waiting(win::SOCKET s, int n) {
    // The peek leaves the bytes in place and can't return more than n, so equality means that at
    // least n have arrived. The limit is 400 waits of 5 ms, about 2 seconds.
    std::string buffer(std::size_t(n), 0);
    for (int i = 0; i < 400; ++i) {
        if (win::recv(s, &buffer[0], n, win::MSG_PEEK) == n) return true;
        win::Sleep(5);
    }
    return false;
}

TEST_F(TcpSocketShaping, NoAllowanceMeansNoSystemCall) {
    // Not even connected: a system call here would fail and throw.
    auto* s = new ShapedTcp(registry);
    CZunTcpShaper node("n", 1, -1);
    s->m_SendShaper.Attach(&node);
    s->m_RecvShaper.Attach(&node);
    // The node has no practical limit, so the zero cap on each limiter is what stops the traffic.
    s->m_SendShaper.SetMaxSpeedLimit(0);
    s->m_RecvShaper.SetMaxSpeedLimit(0);
    char buffer[8];
    EXPECT_EQ(s->Send("abc", 3), 0);
    EXPECT_EQ(s->Recv(buffer, sizeof buffer), 0);
    // A call that was allowed nothing leaves no trace: no bytes counted and both times still at
    // -1.
    EXPECT_EQ(s->m_BytesSent, 0);
    EXPECT_EQ(s->m_Times[3], -1);
    EXPECT_EQ(s->m_Times[2], -1);
    // Both sleep until the shaper's next cycle.
    EXPECT_FALSE(IsSet(s->m_SendShaper.GetEvent()));
    EXPECT_FALSE(IsSet(s->m_RecvShaper.GetEvent()));
    // The socket's two limiters go with it and must detach themselves, or the node would keep
    // counting them.
    delete s;
    EXPECT_EQ(node.GetLimiterCount(), 0);
}

// No shaper cycle runs during this test, so the banks are not refilled: the first call takes the
// whole budget and the second gets 0.
TEST_F(TcpSocketShaping, SendAndRecvTakeWhatTheLimitersAllowAndAccountIt) {
    peers::Listener listener;
    peers::Socket peer{win::INVALID_SOCKET};
    ShapedTcp* s = Connected(listener, peer);
    CZunTcpShaper sendNode("send", 1, 500), recvNode("recv", 1, 250);  // 100 and 50 bytes a cycle
    s->m_SendShaper.Attach(&sendNode);
    s->m_RecvShaper.Attach(&recvNode);

    const std::string data(1000, 'x');
    EXPECT_EQ(s->Send(data.data(), 1000), 100);
    EXPECT_EQ(s->Send(data.data(), 1000), 0);
    EXPECT_EQ(s->m_BytesSent, 100);
    // The same 100 bytes are accounted in three places: taken from the node's bank, and added to
    // this cycle's total of both node and limiter.
    EXPECT_EQ(sendNode.GetBank(), 0);
    EXPECT_EQ(sendNode.GetBytesThisCycle(), 100);
    EXPECT_EQ(s->m_SendShaper.GetBytesThisCycle(), 100);
    ASSERT_TRUE(Waiting(peer, 100));
    char got[1000];
    EXPECT_EQ(win::recv(peer, got, sizeof got, 0), 100);  // waiting: it does not block

    ASSERT_EQ(win::send(peer, data.data(), 1000, 0), 1000);
    // All 1000 bytes must be there first. Otherwise a Recv of 50 could be due to late arrival and
    // not to the limiter.
    ASSERT_TRUE(Waiting(s->m_Socket, 1000));
    EXPECT_EQ(s->Recv(got, 1000), 50);
    EXPECT_EQ(s->Recv(got, 1000), 0);
    EXPECT_EQ(s->m_BytesReceived, 50);
    EXPECT_EQ(recvNode.GetBank(), 0);
    EXPECT_EQ(s->m_RecvShaper.GetBytesThisCycle(), 50);
    EXPECT_NE(s->GetFdMode() & S::eReadReady, 0);  // the rest waits for the next cycle
    delete s;
}

// An unattached limiter answers -1, no limit, even with a cap of 0. Once attached, the quota is
// the smaller of cap and node: 1000 / 5 = 200 without a cap, 30 with a cap of 30.
TEST_F(TcpSocketShaping, QuotaIsWhatTheLimitersAllowOrMinusOneUnattached) {
    struct Case {
        bool attached;
        int cap;
        int quota;
    };
    // The node allows 200 bytes a cycle.
    const Case cases[] = {{false, -1, -1}, {false, 0, -1}, {true, -1, 200}, {true, 30, 30}, {true, 0, 0}};
    for (const Case& c : cases) {
        auto* s = new ShapedTcp(registry);
        CZunTcpShaper node("n", 1, 1000);
        for (CZunTcpLLShaper* l : {&s->m_SendShaper, &s->m_RecvShaper}) {
            // The cap is set before attaching, so Attach has to take it into account, also for the
            // event's state.
            l->SetMaxSpeedLimit(c.cap);
            if (c.attached) l->Attach(&node);
        }
        CZunStreamSocketView::SQuota quota;
        {
            // The lock covers just the GetQuota call and is released before the checks and the
            // delete.
            CZunLockGuard guard(GlobalSocketLock());
            quota = s->GetQuota();
        }
        EXPECT_EQ(quota.m_Send, c.quota) << c.attached << " " << c.cap;
        EXPECT_EQ(quota.m_Recv, c.quota) << c.attached << " " << c.cap;
        EXPECT_EQ(quota.m_hSendEvent, s->m_SendShaper.GetEvent());
        EXPECT_EQ(quota.m_hRecvEvent, s->m_RecvShaper.GetEvent());
        // The event is set unless the quota is exactly 0; -1 counts as free to go.
        EXPECT_EQ(IsSet(quota.m_hSendEvent), c.quota != 0) << c.attached << " " << c.cap;
        delete s;
    }
}

// Even rows follow the bytes sent and odd rows the bytes received, while the column picks the
// period. Each history gets one entry more than the size asked for: 2, 3, 4, 5 become 3, 4, 5, 6.
TEST_F(TcpSocketShaping, HistoriesFollowTheCountersPerDirection) {
    ShapedTcp s(registry);
    EXPECT_EQ(s.m_History[0][0], nullptr);
    s.UpdateStatistics();  // nothing to sample yet
    s.m_BytesSent = 10;
    s.m_BytesReceived = 20;
    s.CreateHistories(2, 3, 4, 5);
    const int sizes[4] = {3, 4, 5, 6};
    const int periods[4] = {1, 60, 3600, 86400};
    for (int row = 0; row < 4; ++row) {
        for (int column = 0; column < 4; ++column) {
            const CZunConnectionInTimeCharacteristics* h = s.m_History[row][column];
            ASSERT_NE(h, nullptr);
            EXPECT_EQ(h->GetSize(), sizes[column]);
            EXPECT_EQ(h->GetPeriod(), periods[column]);
            // A history starts from the counter's value at its creation, 10 or 20 here, and not
            // from zero.
            EXPECT_EQ(h->GetStart(), row % 2 ? 20 : 10) << row;
        }
    }
    s.m_BytesSent = 15;
    s.m_BytesReceived = 27;
    s.UpdateStatistics();
    std::int64_t v = 0;
    for (int row = 0; row < 4; ++row) {
        EXPECT_EQ(s.m_History[row][0]->GetCount(), 2) << row;
        // Samples hold the running counter, 15 or 27, and not the growth of 5 or 7 since the
        // start.
        ASSERT_TRUE(s.m_History[row][0]->GetSample(1, &v));
        EXPECT_EQ(v, row % 2 ? 27 : 15) << row;
        EXPECT_EQ(s.m_History[row][1]->GetCount(), 1) << row;  // a minute is not over
    }
    // The second pair restarts alone.
    s.ResetHistories(1);
    for (int row = 0; row < 4; ++row) {
        EXPECT_EQ(s.m_History[row][0]->GetCount(), row < 2 ? 2 : 1) << row;
        // Rows 2 and 3 start anew from the present counters, 15 and 27. Rows 0 and 1 keep their
        // start of 10 and 20 and their two entries.
        EXPECT_EQ(s.m_History[row][0]->GetStart(), row < 2 ? (row ? 20 : 10) : (row == 3 ? 27 : 15)) << row;
    }
    // Unlike ResetHistories(1), this restarts all four rows.
    s.ResetStatistics(0);
    for (int row = 0; row < 4; ++row) EXPECT_EQ(s.m_History[row][0]->GetCount(), 1) << row;
    s.DeleteHistories();
    EXPECT_EQ(s.m_History[3][3], nullptr);
}

TEST_F(TcpSocketShaping, ShaperTickReachesASocketOnceASecondUnderAConditionedNode) {
    struct Case {
        bool condition;
        int ticks;
    };
    for (const Case& c : {Case{true, 3}, Case{false, 0}}) {
        CZunShaperTree tree;
        auto* root = new CZunTcpShaper("send", 1, -1);
        auto* node = new CZunTcpShaper("n", 1, 1000);
        tree.AddRoot(root);
        root->AddChild(node);
        if (c.condition) node->AddCondition(new CZunTcpShaper::Condition);
        // Declared after the tree, so the socket and its limiters are destroyed before it.
        ShapedTcp s(registry);
        s.m_SendShaper.Attach(node);  // both limiters under the same node
        s.m_RecvShaper.Attach(node);
        // Five cycles make a second, so 15 cycles give 3 ticks. Two limiters lead to the same
        // socket, yet it must be called once a pass, not 6 times in all. Without a condition on
        // the node no tick comes.
        for (int cycle = 0; cycle < 15; ++cycle) tree.Cycle();
        EXPECT_EQ(s.ticks, c.ticks) << c.condition;
        EXPECT_EQ(s.m_ShaperPass, c.ticks) << c.condition;
        EXPECT_EQ(s.tickNode, c.condition ? node : nullptr);
    }
}

}  // namespace
