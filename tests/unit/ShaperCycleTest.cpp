/*
 * Drives the shaper tree by hand, one Cycle call at a time, and checks how a node's byte budget is
 * shared among the limiters attached below it. Each test attaches limiters, reports traffic with
 * Consume, and then calls Cycle, which shares out the new budget by what was moved in the cycle
 * just closed. Between cycles, Consume draws on the node's bank, GetAllowed says how much may
 * still move, and an event tells a waiting connection to try again. Five cycles make a second, so
 * a speed of 4000 is a budget of 800.
 */
#include "shaper/ShaperTree.h"
#include <gtest/gtest.h>
#include <memory>
#include <vector>

namespace {

// A zero timeout polls without blocking. On an auto-reset event a successful wait would also clear
// it, so the tests look once per expected signal.
bool IsSet(win::HANDLE event) { return win::WaitForSingleObject(event, 0) == win::WAIT_OBJECT_0; }

// A top-level node with one child that distributes `speed` bytes per second.
struct Shaped {
    // Both nodes are handed to the tree and are not deleted here. The root's speed of -1 sets no
    // limit, which leaves the child's speed as the only one that matters.
    explicit Shaped(int speed) : root(new CZunTcpShaper("send", 1, -1)), node(new CZunTcpShaper("n", 1, speed)) {
        tree.AddRoot(root);
        root->AddChild(node);
    }
    CZunShaperTree tree;
    CZunTcpShaper* root;
    CZunTcpShaper* node;
};

struct Conn {
    double weight;
    int cap;    // bytes per cycle, -1 for none
    int moved;  // bytes moved in the cycle before the distribution
    double first;
    int allowed, reserved;
};

// Worked example, "what was not used goes to the others": equal weights give a first share of 400
// each; the first connection moved only 100, so its spare 300 raises the second to 700 allowed.
// The reserved part stays at 400. Allowances may add up to more than 800, because a connection
// keeps its own share while others are offered what it left unused.
TEST(ShaperCycle, DistributionSharesTheBudgetByWeightAndUse) {
    struct Case {
        const char* name;
        std::vector<Conn> conns;
    };
    // The node's budget is 800 bytes per cycle.
    const Case cases[] = {
        {"weights 1 and 3", {{1, -1, 1000, 200, 200, 200}, {3, -1, 1000, 600, 600, 600}}},
        {"an idle connection frees its share", {{1, -1, 0, 400, 400, 400}, {1, -1, 1000, 400, 800, 800}}},
        {"all idle", {{1, -1, 0, 400, 400, 400}, {1, -1, 0, 400, 400, 400}}},
        {"what was not used goes to the others", {{1, -1, 100, 400, 400, 400}, {1, -1, 1000, 400, 700, 400}}},
        {"a cap sends the rest to the others", {{1, 100, 1000, 100, 100, 100}, {3, -1, 1000, 700, 700, 700}}},
        {"a capped connection is charged what it moved", {{1, 300, 100, 300, 300, 300}, {1, -1, 1000, 700, 700, 700}}},
        {"weight 0 gets nothing", {{0, -1, 1000, 0, 0, 0}, {1, -1, 1000, 800, 800, 800}}},
        {"one connection", {{1, -1, 50, 800, 800, 800}}},
    };
    for (const Case& c : cases) {
        Shaped shaped(4000);
        std::vector<std::unique_ptr<CZunTcpLLShaper>> limiters;
        for (const Conn& conn : c.conns) {
            limiters.emplace_back(new CZunTcpLLShaper(nullptr));
            limiters.back()->SetWeight(conn.weight);
            // Counted in bytes per cycle, unlike a node's speed, which is per second.
            limiters.back()->SetMaxSpeedLimit(conn.cap);
            limiters.back()->Attach(shaped.node);
            // Must come before Cycle, which takes these bytes as the measure of each connection's
            // need.
            limiters.back()->Consume(conn.moved);
        }
        shaped.tree.Cycle();
        for (size_t i = 0; i < c.conns.size(); ++i) {
            EXPECT_NEAR(limiters[i]->GetFirstShare(), c.conns[i].first, 1e-6) << c.name << " #" << i;
            EXPECT_EQ(limiters[i]->GetAllowedBytes(), c.conns[i].allowed) << c.name << " #" << i;
            EXPECT_EQ(limiters[i]->GetReservedBytes(), c.conns[i].reserved) << c.name << " #" << i;
        }
    }
}

// The capped child can place only 100 and the empty one nothing, so the direct connection gets 800
// - 100 = 700 rather than an even split.
TEST(ShaperCycle, ChildNodesPassOnWhatTheyCannotPlace) {
    Shaped shaped(4000);
    auto* capped = new CZunTcpShaper("capped", 1, 500);  // 100 bytes per cycle
    auto* empty = new CZunTcpShaper("empty", 1, -1);     // no connection below
    ASSERT_TRUE(shaped.node->AddChild(capped));
    ASSERT_TRUE(shaped.node->AddChild(empty));
    CZunTcpLLShaper direct(nullptr), below(nullptr);
    direct.Attach(shaped.node);
    below.Attach(capped);
    direct.Consume(1000);
    below.Consume(1000);
    shaped.tree.Cycle();
    EXPECT_EQ(below.GetAllowedBytes(), 100);
    EXPECT_EQ(direct.GetAllowedBytes(), 700);
}

TEST(ShaperCycle, OverdrawnBankStartsTheNextCycleLower) {
    struct Case {
        int consumed, bank;
    };
    // The node's budget is 2 bytes per cycle.
    const Case cases[] = {{0, 2}, {2, 2}, {3, 1}, {5, 0}, {100, 0}};
    for (const Case& c : cases) {
        Shaped shaped(10);
        CZunTcpLLShaper limiter(nullptr);
        limiter.Attach(shaped.node);
        limiter.Consume(c.consumed);
        shaped.tree.Cycle();
        EXPECT_EQ(shaped.node->GetBank(), c.bank) << c.consumed;
        EXPECT_EQ(shaped.root->GetBank(), 429496729) << c.consumed;
        // Nothing is consumed before this cycle, so even the 98 bytes overdrawn in the last case
        // leave no debt.
        shaped.tree.Cycle();
        EXPECT_EQ(shaped.node->GetBank(), 2) << c.consumed;  // an overdraft lasts one cycle
    }
}

TEST(ShaperCycle, ReservedBytesAreGrantedWhenTheBankIsEmpty) {
    Shaped shaped(4000);
    CZunTcpLLShaper greedy(nullptr), reserved(nullptr);
    for (CZunTcpLLShaper* l : {&greedy, &reserved}) {
        l->Attach(shaped.node);
        l->Consume(300);
    }
    shaped.tree.Cycle();
    ASSERT_EQ(reserved.GetReservedBytes(), 400);
    // Takes the whole bank of 800, including this limiter's own reserved 400, so only the other
    // one still has a claim.
    greedy.Consume(800);
    ASSERT_EQ(shaped.node->GetBank(), 0);
    EXPECT_EQ(greedy.GetAllowed(1000), 0);
    EXPECT_EQ(reserved.GetAllowed(1000), 400);
    // Asking spends nothing: the 400 granted above is still there, and only Consume charges it.
    EXPECT_EQ(reserved.GetAllowed(100), 100);
    reserved.Consume(400);
    EXPECT_EQ(reserved.GetAllowed(1000), 0);
    shaped.tree.Cycle();
    // 800 + 400 bytes went out against a budget of 800, so the next bank is 800 - 400.
    EXPECT_EQ(shaped.node->GetBank(), 400);  // overdrawn by the reserved bytes
}

// The single byte keeps a connection of weight 0 from stalling for good while others use the whole
// budget.
TEST(ShaperCycle, ConnectionWithoutAllocationMovesOneBytePerCycle) {
    Shaped shaped(4000);
    CZunTcpLLShaper starved(nullptr), other(nullptr);
    starved.SetWeight(0);
    starved.Attach(shaped.node);
    other.Attach(shaped.node);
    other.Consume(1000);
    for (int cycle = 0; cycle < 3; ++cycle) {
        shaped.tree.Cycle();
        ASSERT_EQ(starved.GetAllowedBytes(), 0) << cycle;
        EXPECT_TRUE(IsSet(starved.GetEvent())) << cycle;
        EXPECT_EQ(starved.GetAllowed(10), 1) << cycle;
        starved.Consume(1);
        // Once a request has been answered with 0 the event is down, so a waiter sleeps until the
        // next Cycle raises it.
        EXPECT_EQ(starved.GetAllowed(10), 0) << cycle;
        EXPECT_FALSE(IsSet(starved.GetEvent())) << cycle;
    }
}

TEST(ShaperCycle, EveryFifthCycleClosesASecond) {
    Shaped shaped(4000);
    CZunTcpLLShaper limiter(nullptr);
    limiter.Attach(shaped.node);
    CZunConnectionInTimeCharacteristics* perSecond = shaped.node->GetHistory(0);
    CZunConnectionInTimeCharacteristics* perMinute = shaped.node->GetHistory(1);
    // 300 cycles are 60 seconds, just enough to close one minute.
    for (int cycle = 1; cycle <= 300; ++cycle) {
        limiter.Consume(10);
        shaped.tree.Cycle();
        EXPECT_EQ(shaped.tree.GetSubCycle(), cycle % 5);
        EXPECT_EQ(shaped.tree.GetSecond(), cycle / 5);
        // Four cycles have not closed a second, so the per-second figures are still 0 and the
        // history holds only its starting sample.
        if (cycle == 4) {
            EXPECT_EQ(limiter.GetBytesLastSecond(), 0);
            EXPECT_EQ(shaped.node->GetBytesLastSecond(), 0);
            EXPECT_EQ(perSecond->GetCount(), 1);
        }
    }
    EXPECT_EQ(limiter.GetBytesLastSecond(), 50);
    EXPECT_EQ(shaped.node->GetBytesLastSecond(), 50);
    EXPECT_EQ(shaped.root->GetBytesLastSecond(), 50);
    EXPECT_EQ(limiter.GetBytesThisCycle(), 0);
    EXPECT_EQ(shaped.node->GetBytesThisCycle(), 0);
    // One sample a second of the running byte count, one a minute.
    ASSERT_EQ(perSecond->GetCount(), 61);
    std::int64_t sample = 0;
    for (int k = 0; k < 61; ++k) {
        ASSERT_TRUE(perSecond->GetSample(k, &sample));
        // Samples are running totals, not rates: 5 cycles of 10 bytes add 50 each second, from 0
        // at the start to 3000 at sample 60.
        EXPECT_EQ(sample, 50 * k) << k;
    }
    ASSERT_EQ(perMinute->GetCount(), 2);
    ASSERT_TRUE(perMinute->GetSample(1, &sample));
    EXPECT_EQ(sample, 3000);
}

TEST(ShaperCycle, CycleWakesEveryAttachedConnectionAndNoOther) {
    Shaped shaped(4000);
    auto* other = new CZunTcpShaper("other", 1, 100);
    ASSERT_TRUE(shaped.root->AddChild(other));
    CZunTcpLLShaper a(nullptr), b(nullptr), atRoot(nullptr), loose(nullptr);
    a.Attach(shaped.node);
    b.Attach(other);
    atRoot.Attach(shaped.root);
    for (CZunTcpLLShaper* l : {&a, &b, &atRoot, &loose}) {
        // A cap of 0 makes the first request fail, which leaves each event down before the cycle
        // under test.
        l->SetMaxSpeedLimit(0);
        ASSERT_EQ(l->GetAllowed(10), 0);
        ASSERT_FALSE(IsSet(l->GetEvent()));
    }
    loose.Consume(7);
    shaped.tree.Cycle();
    for (CZunTcpLLShaper* l : {&a, &b, &atRoot}) EXPECT_TRUE(IsSet(l->GetEvent()));
    EXPECT_FALSE(IsSet(loose.GetEvent()));
    EXPECT_EQ(loose.GetBytesThisCycle(), 7);  // not the cycle's business
    // The cycle shares nothing out to an unattached limiter, so both amounts keep their unlimited
    // value; its cap of 0 shows only in what GetAllowed answers.
    EXPECT_EQ(loose.GetAllowedBytes(), 2147483647);
    EXPECT_EQ(loose.GetReservedBytes(), 2147483647);
}

}  // namespace
