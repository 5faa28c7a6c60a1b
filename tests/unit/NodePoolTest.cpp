/*
 * Checks pools that hand out nodes from blocks of doubling size and take them back for reuse. A
 * pool lives as long as it has uses: each live node is one, and so is an attached owner. The
 * shared variant has no owner, so it appears with the first node and goes with the last. The final
 * test has three threads share one such pool and looks for a node given to two of them.
 */
#include "base/NodePool.h"
#include <gtest/gtest.h>
#include <atomic>
#include <cstdint>
#include <random>
#include <thread>
#include <vector>

namespace {

// Counts live nodes, so a test can tell that the pool builds and destroys them.
struct Counted {
    // A plain int, so it is only right while a single thread creates and deletes nodes.
    static inline int s_Live = 0;
    explicit Counted(int value) : m_Value(value) { ++s_Live; }
    ~Counted() { --s_Live; }
    int m_Value;
};
using CountedPool = CZunNodePool<Counted>;

TEST(NodePool, ReserveAddsDoublingBlocksUntilEnoughNodes) {
    struct Case {
        std::uint64_t want, total;
        int blocks;
    };
    // Blocks of 1, 2, 4 and so on add up to one less than a power of two. For 64 nodes, six blocks
    // give only 63, so a seventh brings the total to 127, which also covers 100.
    const Case cases[] = {{0, 0, 0}, {1, 1, 1}, {2, 3, 2}, {4, 7, 3}, {16, 31, 5}, {64, 127, 7}, {100, 127, 7}};
    for (const Case& c : cases) {
        CountedPool* pool = CountedPool::Create();
        ASSERT_NE(pool, nullptr);
        pool->Attach();
        EXPECT_TRUE(pool->Reserve(c.want));
        EXPECT_EQ(pool->Total(), c.total) << c.want;
        EXPECT_EQ(pool->FreeCount(), c.total) << c.want;
        EXPECT_EQ(pool->BlockCount(), c.blocks) << c.want;
        // Takes the pointer by reference and clears it when this was the last use.
        CountedPool::Detach(pool);
        EXPECT_EQ(pool, nullptr);
    }
}

TEST(NodePool, RecyclesNodesWithoutNewBlocks) {
    CountedPool* pool = CountedPool::Create();
    pool->Attach();
    std::vector<Counted*> nodes;
    for (int i = 0; i < 20; ++i) nodes.push_back(CountedPool::New(pool, i));
    EXPECT_EQ(Counted::s_Live, 20);
    EXPECT_EQ(pool->Total(), 31u);  // blocks of 1, 2, 4, 8, 16
    // Twenty nodes and the attached owner.
    EXPECT_EQ(pool->Uses(), 21u);
    for (int i = 0; i < 20; ++i) EXPECT_EQ(nodes[i]->m_Value, i);
    for (Counted* node : nodes) CountedPool::Delete(pool, node);
    EXPECT_EQ(Counted::s_Live, 0);
    EXPECT_EQ(pool->FreeCount(), 31u);

    // Each round needs 20 nodes and 31 are free, so the totals below must not grow.
    for (int round = 0; round < 3; ++round) {
        for (Counted*& node : nodes) node = CountedPool::New(pool, round);
        for (Counted* node : nodes) CountedPool::Delete(pool, node);
    }
    EXPECT_EQ(pool->Total(), 31u);
    EXPECT_EQ(pool->BlockCount(), 5);
    CountedPool::Detach(pool);
}

TEST(NodePool, LastUseFreesThePoolWhetherNodeOrOwner) {
    CountedPool* pool = CountedPool::Create();
    pool->Attach();
    Counted* node = CountedPool::New(pool, 7);
    CountedPool::Detach(pool);  // the node still holds the pool
    ASSERT_NE(pool, nullptr);
    EXPECT_EQ(pool->Uses(), 1u);
    CountedPool::Delete(pool, node);
    EXPECT_EQ(pool, nullptr);
}

struct Block {
    std::int64_t m_Samples[8];
};

TEST(SharedNodePool, IsCreatedOnFirstNodeAndFreedWithTheLast) {
    using Shared = CZunSharedNodePool<Block, -1>;
    ASSERT_EQ(Shared::Current(), nullptr);
    Block* a = Shared::New();
    Block* b = Shared::New();
    ASSERT_NE(Shared::Current(), nullptr);
    // Only the two nodes count here, as nobody attached.
    EXPECT_EQ(Shared::Current()->Uses(), 2u);
    EXPECT_NE(a, b);
    Shared::Delete(a);
    EXPECT_NE(Shared::Current(), nullptr);
    Shared::Delete(b);
    EXPECT_EQ(Shared::Current(), nullptr);
    Block* c = Shared::New();
    // The earlier pool had grown to 1 + 2 = 3 nodes, so a total of 1 shows that this one started
    // anew.
    EXPECT_EQ(Shared::Current()->Total(), 1u);  // a fresh pool
    Shared::Delete(c);
}

struct SharedItem {
    std::uint64_t m_Owner;
};

TEST(SharedNodePool, LockedPoolStaysConsistentAcrossThreads) {
    using Shared = CZunSharedNodePool<SharedItem, 0>;
    std::atomic<int> ready{0};
    auto work = [&ready](std::uint64_t id) {
        // Start together, so that the threads really overlap.
        ++ready;
        // The spin limit lets a thread go on alone if the others never start.
        for (int spins = 0; ready < 3 && spins < 10000000; ++spins) std::this_thread::yield();
        std::mt19937 rng{unsigned(id)};
        std::vector<SharedItem*> held;
        for (int i = 0; i < 1000000; ++i) {
            // Each thread holds 0 to 16 nodes: it must take one when it has none and must return
            // one at 16. In between, chance decides.
            if (held.size() < 16 && (held.empty() || rng() % 2)) {
                held.push_back(Shared::New(id));
            } else {
                SharedItem* item = held.back();
                held.pop_back();
                // Only this thread wrote its id into the node, so another value means that someone
                // else got the same node.
                if (item->m_Owner != id) return false;  // handed to two threads at once
                Shared::Delete(item);
            }
        }
        for (SharedItem* item : held) Shared::Delete(item);
        return true;
    };
    bool ok[3] = {};
    std::thread threads[3];
    // t is captured by value because the loop changes it while the threads run. Each thread writes
    // its own element of ok, which is read only after the joins.
    for (int t = 0; t < 3; ++t) threads[t] = std::thread([&, t] { ok[t] = work(t + 1); });
    for (std::thread& t : threads) t.join();
    for (bool b : ok) EXPECT_TRUE(b);
    EXPECT_EQ(Shared::Current(), nullptr);
}

}  // namespace
