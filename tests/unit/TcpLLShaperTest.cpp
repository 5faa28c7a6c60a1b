/*
 * Checks how many bytes a limiter grants in a cycle and how its event reflects the answer.
 * GetAllowed grants the smallest of the bytes wanted, what is left of the limiter's own cap, and
 * the bank of each node from the one it is attached to up to the root; it sets the event when
 * bytes are granted and resets it when a real request gets none. Consume adds to the limiter's
 * cycle count and charges those same nodes. No test begins a new cycle, so banks only fall.
 */
#include "shaper/TcpLLShaper.h"
#include <gtest/gtest.h>
#include <climits>
#include "shaper/TcpShaper.h"

namespace {

// A time-out of 0 polls without blocking. Repeated polls must see the same state, so the event has
// to be one that a successful wait does not reset.
bool IsSet(win::HANDLE event) { return win::WaitForSingleObject(event, 0) == win::WAIT_OBJECT_0; }

TEST(TcpLLShaper, UnattachedLimiterAllowsEverythingUntilTheCycleCounterIsFull) {
    struct Case {
        int consumed, want, allowed;
    };
    // Without a cap or a node the room is INT_MAX less the bytes consumed: at INT_MAX - 10, a
    // request for 100 gets 10.
    const Case cases[] = {{0, 1, 1},         {0, 1000, 1000},          {0, INT_MAX, INT_MAX},
                          {5000, 1000, 1000}, {INT_MAX - 10, 100, 10}, {INT_MAX, 100, 0}};
    for (const Case& c : cases) {
        CZunTcpLLShaper limiter(nullptr);
        limiter.Consume(c.consumed);
        EXPECT_EQ(limiter.GetAllowed(c.want), c.allowed) << c.consumed << " " << c.want;
        EXPECT_EQ(IsSet(limiter.GetEvent()), c.allowed > 0) << c.consumed << " " << c.want;
    }
}

TEST(TcpLLShaper, EmptyRequestsLeaveTheEventAlone) {
    for (bool startSet : {true, false}) {
        CZunTcpLLShaper limiter(nullptr);
        // -1 means no cap and 0 blocks everything, which gives the two starting states of the
        // event.
        limiter.SetMaxSpeedLimit(startSet ? -1 : 0);
        EXPECT_EQ(limiter.GetAllowed(10), startSet ? 10 : 0);  // sets or resets the event
        // Nothing was asked for, so the 0 returned does not mean blocked, and a set event must
        // stay set.
        for (int want : {0, -1, INT_MIN}) {
            EXPECT_EQ(limiter.GetAllowed(want), 0) << want;
            EXPECT_EQ(IsSet(limiter.GetEvent()), startSet) << want;
        }
    }
}

TEST(TcpLLShaper, OwnCapLimitsEachCycle) {
    struct Case {
        int cap, consumed, want, allowed;
    };
    // With a cap of 100 and 30 consumed, 70 are left: a request for 500 gets 70, one for 20 gets
    // all 20.
    const Case cases[] = {{100, 0, 500, 100}, {100, 30, 500, 70}, {100, 30, 20, 20},
                          {100, 100, 5, 0},   {0, 0, 5, 0},       {-1, 30, 500, 500}};
    for (const Case& c : cases) {
        CZunTcpLLShaper limiter(nullptr);
        limiter.SetMaxSpeedLimit(c.cap);
        limiter.Consume(c.consumed);
        EXPECT_EQ(limiter.GetAllowed(c.want), c.allowed) << c.cap << " " << c.consumed << " " << c.want;
    }
}

TEST(TcpLLShaper, AttachedLimiterIsBoundByEveryBankAbove) {
    CZunTcpShaper top("top", 1, 50), node("node", 1, 25);  // banks 10 and 5
    ASSERT_TRUE(top.AddChild(&node));
    CZunTcpLLShaper limiter(nullptr), sibling(nullptr);
    limiter.Attach(&node);
    sibling.Attach(&top);
    EXPECT_EQ(limiter.GetAllowed(100), 5);
    sibling.Consume(8);  // top's bank down to 2
    EXPECT_EQ(limiter.GetAllowed(100), 2);
    EXPECT_TRUE(IsSet(limiter.GetEvent()));
    limiter.Consume(2);
    EXPECT_EQ(node.GetBank(), 3);
    EXPECT_EQ(top.GetBank(), 0);
    // The node still has 3, but top is empty, and the emptiest bank on the way up decides.
    EXPECT_EQ(limiter.GetAllowed(100), 0);
    EXPECT_FALSE(IsSet(limiter.GetEvent()));
}

TEST(TcpLLShaper, ConsumeAccountsToTheNodeAndEveryAncestor) {
    CZunTcpShaper top("top", 1, -1), mid("mid", 1, 1000), leaf("leaf", 1, 100);
    ASSERT_TRUE(top.AddChild(&mid));
    ASSERT_TRUE(mid.AddChild(&leaf));
    CZunTcpLLShaper limiter(nullptr);
    limiter.Attach(&leaf);
    limiter.Consume(7);
    // Consume does not check the allowance: the leaf's bank goes below zero, to 20 - 37 = -17.
    limiter.Consume(30);  // beyond the leaf's budget of 20
    EXPECT_EQ(limiter.GetBytesThisCycle(), 37);
    struct Expect {
        const CZunTcpShaper* node;
        int bank;
    };
    // Each bank starts at a fifth of the node's limit: 100 gives 20 and 1000 gives 200. The
    // unlimited top starts at INT_MAX / 5 = 429496729 and is charged all the same.
    for (const Expect& e : {Expect{&leaf, 20 - 37}, Expect{&mid, 200 - 37}, Expect{&top, 429496729 - 37}}) {
        EXPECT_EQ(e.node->GetBank(), e.bank) << e.node->GetName().GetBuffer();
        EXPECT_EQ(e.node->GetBytesThisCycle(), 37) << e.node->GetName().GetBuffer();
        for (int i = 0; i < 4; ++i) EXPECT_EQ(e.node->GetHistory(i)->GetCounter(), 37) << i;
    }
}

TEST(TcpLLShaper, DestroyedLimiterLeavesItsNode) {
    CZunTcpShaper top("top", 1, -1);
    // Allocated with new because Prune deletes it; the pointer may not be used after that call.
    auto* node = new CZunTcpShaper("node", 1, -1);
    ASSERT_TRUE(top.AddChild(node));
    {
        CZunTcpLLShaper limiter(nullptr);
        limiter.Attach(node);
        ASSERT_EQ(top.GetSubtreeLimiterCount(), 1);
    }
    EXPECT_EQ(node->GetLimiterCount(), 0);
    EXPECT_EQ(top.GetSubtreeLimiterCount(), 0);
    EXPECT_EQ(top.Prune(), 0);  // nothing is left in the node's list: it is deleted
    EXPECT_EQ(top.FirstChild(), nullptr);
}

}  // namespace
