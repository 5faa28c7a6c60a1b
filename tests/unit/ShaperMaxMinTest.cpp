// The distribution of a cycle against a plain weighted max-min computation
// over the same tree: every node and connection gets its weighted part of
// its parent's allocation, at most its cap and at most what its subtree can
// take, and what one cannot take goes to its siblings.
#include <gtest/gtest.h>

#include <algorithm>
#include <limits>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "shaper/ShaperTree.h"

namespace {

const double kNone = std::numeric_limits<double>::infinity();
// Every connection moved more than any budget last cycle, so nothing is
// reclaimed and all three phases end with the weighted split.
const int kBusy = 1000000;

// A node or a connection of the model; a connection has no children.
struct Entity {
    bool node = false;
    double weight = 1;
    double cap = kNone;  // bytes per cycle
    std::vector<Entity> kids;
    double expected = 0;
    CZunTcpLLShaper* limiter = nullptr;
};

double Capacity(const Entity& e) {
    if (!e.node) return e.cap;
    double sum = 0;
    for (const Entity& k : e.kids) sum += Capacity(k);
    return std::min(e.cap, sum);
}

// Water filling: shares by weight among those not yet at their capacity,
// until the budget is out or everyone is full; then each node shares out
// what it got.
void Fill(std::vector<Entity>& kids, double budget) {
    std::vector<double> capacity;
    std::vector<bool> full;
    for (Entity& k : kids) {
        k.expected = 0;
        capacity.push_back(Capacity(k));
        full.push_back(capacity.back() <= 0);
    }
    for (bool capped = true; capped && budget > 1e-9;) {
        double w = 0;
        for (size_t i = 0; i < kids.size(); ++i)
            if (!full[i]) w += kids[i].weight;
        if (w <= 0) break;
        // Whoever the current level fills up is full at any higher level too.
        const double level = budget / w;
        capped = false;
        for (size_t i = 0; i < kids.size(); ++i)
            if (!full[i] && capacity[i] - kids[i].expected <= level * kids[i].weight) {
                full[i] = capped = true;
                budget -= capacity[i] - kids[i].expected;
                kids[i].expected = capacity[i];
            }
        if (capped) continue;
        for (size_t i = 0; i < kids.size(); ++i)
            if (!full[i]) kids[i].expected += level * kids[i].weight;
        budget = 0;
    }
    for (Entity& k : kids)
        if (k.node) Fill(k.kids, k.expected);
}

// Builds the model's subtree below `parent`, with a limiter for each
// connection.
void Build(std::vector<Entity>& kids, CZunTcpShaper* parent, std::vector<std::unique_ptr<CZunTcpLLShaper>>& limiters) {
    for (size_t i = 0; i < kids.size(); ++i) {
        Entity& k = kids[i];
        if (k.node) {
            // A node's budget per cycle is a fifth of its speed.
            auto* node = new CZunTcpShaper(std::to_string(i).c_str(), k.weight, k.cap == kNone ? -1 : int(k.cap) * 5);
            ASSERT_TRUE(parent->AddChild(node));
            Build(k.kids, node, limiters);
        } else {
            limiters.emplace_back(new CZunTcpLLShaper(nullptr));
            k.limiter = limiters.back().get();
            k.limiter->SetWeight(k.weight);
            k.limiter->SetMaxSpeedLimit(k.cap == kNone ? -1 : int(k.cap));
            k.limiter->Attach(parent);
            k.limiter->Consume(kBusy);
        }
    }
}

void Expect(const std::vector<Entity>& kids, const std::string& where) {
    for (size_t i = 0; i < kids.size(); ++i) {
        const Entity& k = kids[i];
        const std::string at = where + "/" + std::to_string(i);
        if (k.node) {
            Expect(k.kids, at);
            continue;
        }
        EXPECT_NEAR(k.limiter->GetFirstShare(), k.expected, 0.01) << at;
        EXPECT_NEAR(k.limiter->GetAllowedBytes(), k.expected, 1) << at;
        EXPECT_NEAR(k.limiter->GetReservedBytes(), k.expected, 1) << at;
    }
}

// Runs one cycle over a top-level node with one distributing child of
// `budget` bytes per cycle and the model's tree below it.
void Check(std::vector<Entity> kids, int budget, const std::string& name) {
    CZunShaperTree tree;
    auto* root = new CZunTcpShaper("send", 1, -1);
    auto* distributing = new CZunTcpShaper("n", 1, budget * 5);
    tree.AddRoot(root);
    root->AddChild(distributing);
    std::vector<std::unique_ptr<CZunTcpLLShaper>> limiters;  // gone before the tree
    Build(kids, distributing, limiters);
    tree.Cycle();
    Fill(kids, budget);
    Expect(kids, name);
}

Entity Connection(double weight, double cap) {
    Entity e;
    e.weight = weight;
    e.cap = cap;
    return e;
}

Entity Node(double weight, double cap, std::vector<Entity> kids) {
    Entity e = Connection(weight, cap);
    e.node = true;
    e.kids = std::move(kids);
    return e;
}

Entity RandomEntity(std::mt19937& random, int depth) {
    const double weights[] = {0.5, 1, 2, 3};
    const double weight = weights[random() % 4];
    const double cap = random() % 2 ? kNone : double(1 + random() % 3000);
    if (depth == 0 || random() % 2) return Connection(weight, cap);
    std::vector<Entity> kids;
    for (int n = random() % 4; n > 0; --n) kids.push_back(RandomEntity(random, depth - 1));
    return Node(weight, cap, std::move(kids));
}

TEST(ShaperMaxMin, CappedNodesBelowTheDistributingNodeHoldTheirSubtreeToTheirBudget) {
    // A connection capped at 100 beside a node of 6,000 per cycle: the node's
    // connection gets 6,000, not the 9,900 the budget of 10,000 leaves.
    Check({Connection(1, 100), Node(1, 6000, {Connection(1, kNone)})}, 10000, "two levels");
    // Three levels: the 4,000 node keeps its subtree at 4,000.
    Check({Connection(1, 100), Node(1, 6000, {Node(1, 4000, {Connection(1, kNone), Connection(2, kNone)})})}, 10000,
          "three levels");
}

TEST(ShaperMaxMin, RandomTreesGetTheWeightedMaxMinShares) {
    std::mt19937 random(28);
    for (int tree = 0; tree < 300; ++tree) {
        std::vector<Entity> kids;
        for (int n = 1 + random() % 4; n > 0; --n) kids.push_back(RandomEntity(random, 3));
        Check(kids, int(1 + random() % 10000), "tree " + std::to_string(tree));
        if (HasFailure()) return;  // one tree's report is enough
    }
}

}  // namespace
