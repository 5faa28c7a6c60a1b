/*
 * Exercises the nodes of a shaper tree and the limiters attached to them. A node turns its speed
 * into a byte budget per cycle, what a node allows is bounded by the banks from itself up to its
 * root, and limiter counts are kept at each level as links change. Some nodes live on the stack
 * and unlink themselves when they go; others are allocated so that a tree, Prune or the test can
 * delete them. A refused call must leave both sides as they were.
 */
#include "shaper/TcpShaper.h"
#include <gtest/gtest.h>
#include <climits>
#include <string>
#include <vector>
#include "shaper/ShaperTree.h"

namespace {

// Copies each name into a std::string, so a list taken before a change can still be compared after
// it.
std::vector<std::string> ChildNames(const CZunTcpShaper& node) {
    std::vector<std::string> names;
    for (CZunTcpShaper* c = node.FirstChild(); c; c = node.NextChild(c)) names.push_back(c->GetName().GetBuffer());
    return names;
}

// The division truncates and the result is raised to at least 1: 10 gives 2, while 3 gives 0 and
// so 1. A negative speed counts as INT_MAX, hence 2147483647 / 5 = 429496729. A new node's bank
// starts with one full budget.
TEST(TcpShaper, BudgetPerCycleIsAFifthOfTheSpeedAndNeverZero) {
    struct Case {
        int speed, budget;
    };
    const Case cases[] = {{-1, 429496729}, {-5000, 429496729}, {INT_MAX, 429496729}, {10, 2},
                          {3, 1},          {0, 1},             {5, 1},             {102400, 20480}};
    for (const Case& c : cases) {
        CZunTcpShaper node("n", 1.0, c.speed);
        EXPECT_EQ(node.GetMaxSpeed(), c.budget) << c.speed;
        EXPECT_EQ(node.GetBank(), c.budget) << c.speed;
    }
}

// The periods are in seconds: a second, a minute, an hour and a day. A new history already holds
// one entry, so its count starts at 1 and not 0.
TEST(TcpShaper, NewNodeHasItsFourHistories) {
    CZunTcpShaper node("n", 2.5, 100);
    EXPECT_EQ(node.GetWeight(), 2.5);
    const int sizes[4] = {121, 121, 121, 184};
    const int periods[4] = {1, 60, 3600, 86400};
    for (int i = 0; i < 4; ++i) {
        ASSERT_NE(node.GetHistory(i), nullptr);
        EXPECT_EQ(node.GetHistory(i)->GetSize(), sizes[i]);
        EXPECT_EQ(node.GetHistory(i)->GetPeriod(), periods[i]);
        EXPECT_EQ(node.GetHistory(i)->GetCount(), 1);
        EXPECT_EQ(node.GetHistory(i)->GetCounter(), 0);
    }
}

TEST(TcpShaper, ChildrenKeepTheirOrderAndAreFoundByName) {
    CZunTcpShaper parent("p", 1, -1), a("a", 1, -1), b("b", 1, -1), c("c", 1, -1);
    ASSERT_TRUE(parent.AddChild(&b));
    ASSERT_TRUE(parent.AddChild(&a));
    ASSERT_TRUE(parent.AddChild(&c));
    // Added as b, a, c, so neither sorting by name nor inserting at the front would pass.
    EXPECT_EQ(ChildNames(parent), (std::vector<std::string>{"b", "a", "c"}));
    EXPECT_EQ(parent.FindChild("a"), &a);
    EXPECT_EQ(a.GetParent(), &parent);

    EXPECT_TRUE(parent.RemoveChild(&a));
    EXPECT_EQ(a.GetParent(), nullptr);
    EXPECT_EQ(parent.FindChild("a"), nullptr);
    EXPECT_EQ(ChildNames(parent), (std::vector<std::string>{"b", "c"}));
    EXPECT_FALSE(parent.RemoveChild(&a));  // no longer its parent
    EXPECT_TRUE(parent.AddChild(&a));      // the name is free again
    // A child added again goes to the end and does not get its former place back.
    EXPECT_EQ(ChildNames(parent), (std::vector<std::string>{"b", "c", "a"}));
}

// Each kind builds its own tree, sets up one reason for refusal, and then checks that AddChild
// says no and changes neither the child's parent nor the parent's list.
TEST(TcpShaper, AddChildRefusesWhatWouldBreakTheTree) {
    enum Kind { eHasParent, eNameTaken, eSelf, eAncestor, eTopLevel };
    for (Kind kind : {eHasParent, eNameTaken, eSelf, eAncestor, eTopLevel}) {
        CZunShaperTree tree;
        auto* root = new CZunTcpShaper("root", 1, -1);
        auto* parent = new CZunTcpShaper("parent", 1, -1);
        auto* other = new CZunTcpShaper("other", 1, -1);
        auto* twin = new CZunTcpShaper("x", 1, -1);
        auto* x = new CZunTcpShaper("x", 1, -1);
        ASSERT_TRUE(tree.AddRoot(root));
        ASSERT_TRUE(root->AddChild(parent));
        ASSERT_TRUE(root->AddChild(other));
        CZunTcpShaper* child = x;
        // The parent that the child must still have after the refusal.
        CZunTcpShaper* before = nullptr;
        switch (kind) {
            case eHasParent:
                ASSERT_TRUE(other->AddChild(x));
                before = other;
                break;
            case eNameTaken:
                ASSERT_TRUE(parent->AddChild(twin));
                break;
            // The node offered to itself already hangs under root, so that link has to survive.
            case eSelf:
                child = parent;
                before = root;
                break;
            // Accepting root below its own child would close a loop, and walks up or down the tree
            // would not end.
            case eAncestor:
                child = root;
                break;
            // A top-level node has a null parent just like a free one, so the parent pointer alone
            // can't show that a tree already holds it.
            case eTopLevel:
                ASSERT_TRUE(tree.AddRoot(x));
                break;
        }
        std::vector<std::string> children = ChildNames(*parent);
        EXPECT_FALSE(parent->AddChild(child)) << kind;
        EXPECT_EQ(child->GetParent(), before) << kind;
        EXPECT_EQ(ChildNames(*parent), children) << kind;
        // Nodes that stayed unlinked are deleted here. A top-level x has no parent either, but the
        // tree still holds it, hence the extra condition.
        if (kind != eTopLevel && !x->GetParent()) delete x;
        if (!twin->GetParent()) delete twin;
    }
}

TEST(TcpShaper, AllowedIsTheSmallestBankUpTheTree) {
    struct Case {
        // Drawn through a limiter attached at the parent, so the child's own bank stays at 5 while
        // the parent's falls.
        int parentOverdraw;  // bytes consumed at the parent beyond the child
        int want, allowed;
    };
    // The child's bank is 5, the parent's 3.
    const Case cases[] = {{0, 10, 3}, {0, 2, 2}, {0, 0, 0}, {0, -4, 0}, {1, 10, 2}, {5, 10, 0}};
    for (const Case& c : cases) {
        CZunTcpShaper parent("p", 1, 15), child("c", 1, 25);
        ASSERT_TRUE(parent.AddChild(&child));
        CZunTcpLLShaper atParent(nullptr);
        atParent.Attach(&parent);
        // With an overdraw of 1 the parent has 3 - 1 = 2 left, which caps a wish for 10 at 2. With
        // 5 its bank goes to -2, and Allowed must answer 0 and not a negative number.
        atParent.Consume(c.parentOverdraw);
        EXPECT_EQ(child.Allowed(c.want), c.allowed) << c.parentOverdraw << " " << c.want;
    }
    CZunTcpShaper alone("a", 1, 25);
    EXPECT_EQ(alone.Allowed(10), 5);
    EXPECT_EQ(alone.Allowed(4), 4);
}

TEST(TcpShaper, LimiterCountsFollowAttachmentsAndSubtrees) {
    CZunTcpShaper top("top", 1, -1), mid("mid", 1, -1), leaf("leaf", 1, -1), side("side", 1, -1);
    CZunTcpLLShaper l1(nullptr), l2(nullptr), l3(nullptr);
    ASSERT_TRUE(mid.AddChild(&leaf));
    l1.Attach(&leaf);
    l2.Attach(&leaf);
    ASSERT_TRUE(top.AddChild(&mid));  // a subtree that already has limiters
    ASSERT_TRUE(top.AddChild(&side));
    l3.Attach(&side);
    struct Expect {
        const CZunTcpShaper* node;
        // Limiters on the node itself, limiters on it and everything below it, and children whose
        // subtree holds at least one limiter.
        int direct, subtree, busyChildren;
    };
    auto check = [](std::initializer_list<Expect> expects, const char* step) {
        for (const Expect& e : expects) {
            EXPECT_EQ(e.node->GetLimiterCount(), e.direct) << step << " " << e.node->GetName().GetBuffer();
            EXPECT_EQ(e.node->GetSubtreeLimiterCount(), e.subtree) << step << " " << e.node->GetName().GetBuffer();
            EXPECT_EQ(e.node->GetBusyChildCount(), e.busyChildren) << step << " " << e.node->GetName().GetBuffer();
        }
    };
    // The two limiters on leaf were attached before mid joined top, so AddChild has to carry the
    // subtree's count upwards: 2 through mid and 1 through side make 3.
    check({{&top, 0, 3, 2}, {&mid, 0, 2, 1}, {&leaf, 2, 2, 0}, {&side, 1, 1, 0}}, "built");
    // Attaching elsewhere detaches first. The total at top stays 3, but side falls to zero and top
    // goes from two busy children to one.
    l3.Attach(&leaf);  // moves
    check({{&top, 0, 3, 1}, {&mid, 0, 3, 1}, {&leaf, 3, 3, 0}, {&side, 0, 0, 0}}, "moved");
    EXPECT_EQ(l3.GetShaper(), &leaf);
    l1.Detach();
    l2.Detach();
    check({{&top, 0, 1, 1}, {&mid, 0, 1, 1}, {&leaf, 1, 1, 0}}, "detached");
    // Removal takes the subtree's count off the former parent, while mid keeps its own.
    ASSERT_TRUE(top.RemoveChild(&mid));
    check({{&top, 0, 0, 0}, {&mid, 0, 1, 1}}, "removed");
    EXPECT_EQ(l1.GetShaper(), nullptr);
}

TEST(TcpShaper, PruneDeletesSubtreesWithoutLimiters) {
    CZunTcpShaper root("root", 1, -1);
    auto* empty = new CZunTcpShaper("empty", 1, -1);
    auto* emptyBelow = new CZunTcpShaper("below", 1, -1);
    auto* busy = new CZunTcpShaper("busy", 1, -1);
    auto* busyLeaf = new CZunTcpShaper("leaf", 1, -1);
    auto* idleLeaf = new CZunTcpShaper("idle", 1, -1);
    ASSERT_TRUE(root.AddChild(empty));
    ASSERT_TRUE(empty->AddChild(emptyBelow));
    ASSERT_TRUE(root.AddChild(busy));
    ASSERT_TRUE(busy->AddChild(busyLeaf));
    ASSERT_TRUE(busy->AddChild(idleLeaf));
    CZunTcpLLShaper a(nullptr), b(nullptr), c(nullptr);
    a.Attach(busyLeaf);
    b.Attach(busyLeaf);
    c.Attach(&root);
    // The result matches the nodes left, the root included: root, busy and leaf make 3, and later
    // root alone makes 1. The limiter on root itself does not keep its limiterless children.
    EXPECT_EQ(root.Prune(), 3);
    EXPECT_EQ(ChildNames(root), (std::vector<std::string>{"busy"}));
    EXPECT_EQ(ChildNames(*busy), (std::vector<std::string>{"leaf"}));
    a.Detach();
    b.Detach();
    EXPECT_EQ(root.Prune(), 1);
    EXPECT_EQ(root.FirstChild(), nullptr);
}

// The child is a stack object, so the deleted node has to unlink its children and not delete them.
// Its limiter's link and its parent's counts must be cleared as well.
TEST(TcpShaper, DeletedNodeLeavesNothingPointingAtIt) {
    CZunTcpShaper parent("p", 1, -1), child("c", 1, -1);
    CZunTcpLLShaper limiter(nullptr);
    auto* node = new CZunTcpShaper("n", 1, -1);
    ASSERT_TRUE(parent.AddChild(node));
    ASSERT_TRUE(node->AddChild(&child));
    limiter.Attach(node);
    delete node;
    EXPECT_EQ(limiter.GetShaper(), nullptr);
    EXPECT_EQ(child.GetParent(), nullptr);
    EXPECT_EQ(parent.FirstChild(), nullptr);
    EXPECT_EQ(parent.GetSubtreeLimiterCount(), 0);
    EXPECT_EQ(parent.GetBusyChildCount(), 0);
}

TEST(TcpShaper, CollectConnectionsWalksLimitersThenChildren) {
    CZunTcpShaper root("root", 1, -1), a("a", 1, -1), b("b", 1, -1);
    ASSERT_TRUE(root.AddChild(&a));
    ASSERT_TRUE(root.AddChild(&b));
    CZunTcpLLShaper inB(nullptr), inA(nullptr), inRoot1(nullptr), inRoot2(nullptr);
    // Attached in the reverse of the expected order across nodes, so the result shows the tree
    // walk and not the order of attachment.
    inB.Attach(&b);
    inA.Attach(&a);
    inRoot1.Attach(&root);
    inRoot2.Attach(&root);
    CZunPtrAE<CZunTcpLLShaper*> all(2);  // grows on the way
    // Collecting starts at index n and advances it: four limiters go to slots 1 to 4 and n ends at
    // 5, past the initial size of 2.
    int n = 1;
    root.CollectConnections(all, n);
    ASSERT_EQ(n, 5);
    EXPECT_GE(all.Count(), 5u);
    const CZunTcpLLShaper* expect[] = {&inRoot1, &inRoot2, &inA, &inB};
    for (int i = 0; i < 4; ++i) EXPECT_EQ(all[i + 1], expect[i]) << i;
}

}  // namespace
