/*
 * Exercises a chained hash table together with the node pool it draws from, using int and pointer
 * keys. Nodes come from the pool, are linked at the head of a bucket's chain and go back to the
 * pool on removal or replacement; growth moves them to a larger bucket array. The pool's use count
 * covers its live nodes plus the tables attached to it, so many tests end by comparing it with the
 * entry count plus one to show that no node was lost. The last test repeats the checks against
 * std::unordered_map over a long random run.
 */
#include "base/UnivHash.h"
#include <gtest/gtest.h>
#include <cstdint>
#include <memory>
#include <random>
#include <string>
#include <unordered_map>
#include <vector>

namespace {

using IntTable = CZunUnivHash_New<int, int>;
using PtrTable = CZunUnivHash_New<void*, int>;

// The result serves only as a key and must not be dereferenced. Pointers have to be 64 bits wide
// to keep both halves.
void* FakePointer(std::uint64_t bits) { return reinterpret_cast<void*>(bits); }

// Lists keys bucket by bucket and, within a bucket, from the head of the chain, so a test can
// check where each key was linked.
std::vector<int> KeysInTableOrder(const IntTable& table) {
    std::vector<int> keys;
    for (const IntTable::Node& node : table) keys.push_back(node.m_Key);
    return keys;
}

// The bucket count is 1.1 times n, cut to a whole number: 16 gives 17, 64 gives 70. Node blocks
// double from one node until they hold n, so 16 needs 1 + 2 + 4 + 8 + 16 = 31 nodes in 5 blocks.
// Sizes 0 and 1 get no buckets.
TEST(UnivHash, ConstructionSizesBucketsAndPreallocatesNodes) {
    struct Case {
        std::uint64_t n, buckets, capacity;
        int status;
        std::uint64_t nodes;
        int blocks;
    };
    const Case cases[] = {
        {0, 0, 0, IntTable::eNoBuckets, 0, 0}, {1, 0, 0, IntTable::eNoBuckets, 1, 1},
        {2, 2, 2, IntTable::eReady, 3, 2},     {16, 17, 16, IntTable::eReady, 31, 5},
        {64, 70, 64, IntTable::eReady, 127, 7}, {100, 110, 100, IntTable::eReady, 127, 7},
    };
    for (const Case& c : cases) {
        IntTable table(c.n);
        EXPECT_EQ(table.TableSize(), c.buckets) << c.n;
        EXPECT_EQ(table.Capacity(), c.capacity) << c.n;
        EXPECT_EQ(table.Status(), c.status) << c.n;
        EXPECT_EQ(table.GetPool()->Total(), c.nodes) << c.n;
        EXPECT_EQ(table.GetPool()->BlockCount(), c.blocks) << c.n;
        EXPECT_EQ(table.GetPool()->Uses(), 1u) << c.n;  // the table itself
    }
}

TEST(UnivHash, TableWithoutBucketsGrowsOnFirstAdd) {
    for (std::uint64_t n : {0u, 1u}) {
        IntTable table(n);
        int value = -1;
        // With no bucket to look in, Find and Remove must report absence (1) and leave the
        // caller's value alone.
        EXPECT_EQ(table.Find(5, &value), 1);
        EXPECT_EQ(table.Remove(5, &value), 1);
        EXPECT_EQ(value, -1);
        EXPECT_EQ(table.Add(5, 50), IntTable::eStored);
        EXPECT_EQ(table.Status(), IntTable::eReady);
        EXPECT_EQ(table.Capacity(), 2u);
        EXPECT_EQ(table.TableSize(), 2u);
        EXPECT_EQ(table.Find(5, &value), 0);
        EXPECT_EQ(value, 50);
        EXPECT_EQ(table.Count(), 1u);
    }
}

// Construction for 16 entries already made 31 nodes. The 17th key therefore doubles the buckets'
// capacity without a new node block, and the existing nodes are only linked anew.
TEST(UnivHash, GrowthRelinksNodesWithoutAllocatingThem) {
    IntTable table(16);
    const std::uint64_t nodesBefore = table.GetPool()->Total();
    for (int k = 0; k < 17; ++k) ASSERT_EQ(table.Add(k * 7, k), IntTable::eStored);
    EXPECT_EQ(table.Capacity(), 32u);
    EXPECT_EQ(table.TableSize(), 35u);
    EXPECT_EQ(table.Count(), 17u);
    EXPECT_EQ(table.GetPool()->Total(), nodesBefore);
    EXPECT_EQ(table.GetPool()->Uses(), 18u);  // the temporary table is gone
    // Each key must be found under the new bucket count. Key 21, for example, moves from bucket 4
    // of 17 to bucket 21 of 35.
    for (int k = 0; k < 17; ++k) {
        int value = -1;
        EXPECT_EQ(table.Find(k * 7, &value), 0) << k;
        EXPECT_EQ(value, k);
    }

    for (int k = 17; k < 33; ++k) ASSERT_EQ(table.Add(k * 7, k), IntTable::eStored);
    EXPECT_EQ(table.Capacity(), 64u);
    EXPECT_EQ(table.TableSize(), 70u);
    EXPECT_EQ(table.GetPool()->Total(), 63u);  // one more block for nodes 32 and 33
    for (int k = 0; k < 33; ++k) EXPECT_EQ(table.Find(k * 7), 0) << k;
}

TEST(UnivHash, AddModesOnAPresentKey) {
    struct Case {
        IntTable::EAddMode mode;
        int result, value;
        bool sameNode;
    };
    const Case cases[] = {
        {IntTable::eAddNew, IntTable::eExists, 1, true},
        {IntTable::eOverwrite, IntTable::eStored, 2, true},
        {IntTable::eReplace, IntTable::eStored, 2, false},
    };
    for (const Case& c : cases) {
        IntTable table(16);
        ASSERT_EQ(table.Add(9, 1), IntTable::eStored);
        // Kept as an address for comparison only, since eReplace returns this node to the pool.
        const IntTable::Node* before = &*table.begin();
        EXPECT_EQ(table.Add(9, 2, c.mode), c.result) << c.mode;
        int value = 0;
        EXPECT_EQ(table.Find(9, &value), 0);
        EXPECT_EQ(value, c.value) << c.mode;
        // eOverwrite writes the value into the node already linked, while eReplace links another
        // node in its place. Anyone holding a node pointer can rely on it after the first but not
        // after the second.
        EXPECT_EQ(&*table.begin() == before, c.sameNode) << c.mode;
        EXPECT_EQ(table.Count(), 1u);
        EXPECT_EQ(table.GetPool()->Uses(), 2u) << c.mode;  // the old node went back
    }
}

// Add takes over the spare node whatever the outcome: it links it, or gives it back to the pool.
// The caller must not use or free it afterwards. When the spare's key matches, its value 70 wins
// over the 50 passed in the call.
TEST(UnivHash, SpareNodeIsUsedForItsKeyAndReturnedOtherwise) {
    struct Case {
        const char* what;
        bool present;
        int spareKey;
        IntTable::EAddMode mode;
        int result, value;
    };
    // The spare carries value 70; the call passes 50 for key 7.
    const Case cases[] = {
        {"absent, spare carries the key", false, 7, IntTable::eAddNew, IntTable::eStored, 70},
        {"absent, spare for another key", false, 8, IntTable::eAddNew, IntTable::eStored, 50},
        {"present, add only", true, 7, IntTable::eAddNew, IntTable::eExists, 1},
        {"present, overwrite with spare", true, 7, IntTable::eOverwrite, IntTable::eStored, 70},
        {"present, replace with spare", true, 7, IntTable::eReplace, IntTable::eStored, 70},
    };
    for (const Case& c : cases) {
        IntTable table(4);
        if (c.present) {
            ASSERT_EQ(table.Add(7, 1), IntTable::eStored);
        }
        IntTable::Node* spare = table.NewNode(c.spareKey, 70);
        ASSERT_NE(spare, nullptr);
        EXPECT_EQ(table.Add(7, 50, c.mode, spare), c.result) << c.what;
        int value = 0;
        EXPECT_EQ(table.Find(7, &value), 0) << c.what;
        EXPECT_EQ(value, c.value) << c.what;
        // The key of a mismatched spare must not slip into the table.
        EXPECT_EQ(table.Find(8), 1) << c.what;
        EXPECT_EQ(table.Count(), 1u) << c.what;
        EXPECT_EQ(table.GetPool()->Uses(), 2u) << c.what;  // table + one node: nothing leaked
    }
}

// With 17 buckets, keys 1, 18 and 35 all fall into bucket 1. Each new one goes to the head, which
// gives 35, 18, 1.
TEST(UnivHash, IntKeysHashToThemselvesAndEnumerateByBucketNewestFirst) {
    IntTable table(16);  // 17 buckets
    EXPECT_EQ(table.Hash(-1), 0xFFFFFFFFu);
    EXPECT_EQ(table.Hash(123), 123u);
    for (int key : {1, 18, 2, 0, 35, -1}) ASSERT_EQ(table.Add(key, key), IntTable::eStored);
    // -1 is 0xFFFFFFFF, a multiple of 17: bucket 0 after 0.
    EXPECT_EQ(KeysInTableOrder(table), (std::vector<int>{-1, 0, 35, 18, 1, 2}));
}

// Both halves enter the hash symmetrically, so 1 with 2, 2 with 1 and 3 with 0 all give 3. Full
// keys must still be compared along the shared chain.
TEST(UnivHash, PointerKeysWithSwappedHalvesShareAChain) {
    PtrTable table(16);
    void* a = FakePointer(0x0000000100000002ull);
    void* b = FakePointer(0x0000000200000001ull);
    void* c = FakePointer(0x0000000300000000ull);
    EXPECT_EQ(table.Hash(a), 3u);
    EXPECT_EQ(table.Hash(b), 3u);
    EXPECT_EQ(table.Hash(c), 3u);
    ASSERT_EQ(table.Add(a, 1), PtrTable::eStored);
    ASSERT_EQ(table.Add(b, 2), PtrTable::eStored);
    ASSERT_EQ(table.Add(c, 3), PtrTable::eStored);
    std::vector<void*> order;
    for (const PtrTable::Node& node : table) order.push_back(node.m_Key);
    EXPECT_EQ(order, (std::vector<void*>{c, b, a}));

    int value = 0;
    // The key sits in the middle of the chain c, b, a, so its removal has to join c to a; the
    // finds below check both sides of the gap.
    EXPECT_EQ(table.Remove(b, &value), 0);
    EXPECT_EQ(value, 2);
    EXPECT_EQ(table.Find(a, &value), 0);
    EXPECT_EQ(value, 1);
    EXPECT_EQ(table.Find(c, &value), 0);
    EXPECT_EQ(value, 3);
    EXPECT_EQ(table.Find(b), 1);
    EXPECT_EQ(table.Remove(b), 1);
}

TEST(UnivHash, SwapExchangesContents) {
    IntTable small(2), big(16);
    small.Add(1, 10);
    big.Add(2, 20);
    big.Add(3, 30);
    // Nodes must go back to the pool they came from, so Swap has to exchange the pools along with
    // the buckets and counts.
    const auto* smallPool = small.GetPool();
    small.Swap(big);
    EXPECT_EQ(small.Count(), 2u);
    EXPECT_EQ(small.TableSize(), 17u);
    EXPECT_EQ(big.Count(), 1u);
    EXPECT_EQ(big.GetPool(), smallPool);
    int value = 0;
    EXPECT_EQ(small.Find(3, &value), 0);
    EXPECT_EQ(value, 30);
    EXPECT_EQ(big.Find(1, &value), 0);
    EXPECT_EQ(value, 10);
    EXPECT_EQ(big.Find(2), 1);
}

TEST(UnivHash, KeyIsClassCreatesItsOwnKindSharingThePool) {
    CZunUnivHash_New_KeyIsClass<int, int> table(4);
    // CreateLike returns a base pointer to a new table that the caller owns. The dynamic_cast
    // below checks that the derived kind was kept, and the use count of 2 stands for the two
    // tables on one pool.
    std::unique_ptr<IntTable> like(table.CreateLike(8, &table));
    ASSERT_NE(like, nullptr);
    using KeyIsClass = CZunUnivHash_New_KeyIsClass<int, int>;
    EXPECT_NE(dynamic_cast<KeyIsClass*>(like.get()), nullptr);
    EXPECT_EQ(like->GetPool(), table.GetPool());
    EXPECT_EQ(table.GetPool()->Uses(), 2u);
    EXPECT_EQ(like->Capacity(), 8u);
}

TEST(UnivHash, CorruptChainThrowsWhenAllocationErrorsThrow) {
    IntTable table(16);
    table.Add(1, 1);
    table.Add(18, 18);  // same bucket, now the head
    auto& head = const_cast<IntTable::Node&>(*table.begin());
    ASSERT_EQ(head.m_Key, 18);
    IntTable::Node* saved = head.m_pNext;
    // The chain now loops on its head. Key 35 also belongs to bucket 1 and is absent, so a search
    // without a limit would not end.
    head.m_pNext = &head;
    g_bThrowOnAllocError = true;
    const char* thrown = nullptr;
    try {
        table.Add(35, 35);
    } catch (const char* text) {
        thrown = text;
    }
    // The flag is global and the loop would trap later walks of the chain, so both are put back
    // before an assertion can leave the test.
    g_bThrowOnAllocError = false;
    head.m_pNext = saved;
    ASSERT_NE(thrown, nullptr);
    EXPECT_STREQ(thrown, "Memory allocation error");
    EXPECT_EQ(table.Count(), 2u);
}

// Random adds (every mode), removals and finds against a reference map, from
// a table without buckets through several growths.
TEST(UnivHash, MatchesAReferenceMapUnderRandomOperations) {
    // The fixed seed repeats the same sequence on each run, so the op number in a failure message
    // leads back to the same step.
    std::mt19937 rng(20240611);
    IntTable table(0);
    std::unordered_map<int, int> reference;
    for (int op = 0; op < 6000; ++op) {
        // Only 700 keys, -350 to 349, for 6000 operations, so present and absent keys both come up
        // often.
        int key = int(rng() % 700) - 350;
        int value = int(rng() % 1000);
        int value2 = -1;
        switch (rng() % 4) {
            case 0:
            case 1: {
                // The cast relies on the three modes being numbered 0 to 2.
                auto mode = IntTable::EAddMode(rng() % 3);
                bool present = reference.count(key) != 0;
                int expected = present && mode == IntTable::eAddNew ? IntTable::eExists : IntTable::eStored;
                ASSERT_EQ(table.Add(key, value, mode), expected) << op;
                if (!present || mode != IntTable::eAddNew) reference[key] = value;
                break;
            }
            case 2:
                ASSERT_EQ(table.Remove(key, &value2), reference.count(key) ? 0 : 1) << op;
                // The guard matters because reference[key] would insert a missing key. The value
                // is compared before the erase below discards it.
                if (reference.count(key)) {
                    ASSERT_EQ(value2, reference[key]);
                }
                reference.erase(key);
                break;
            default:
                ASSERT_EQ(table.Find(key, &value2), reference.count(key) ? 0 : 1) << op;
                if (reference.count(key)) {
                    ASSERT_EQ(value2, reference[key]);
                }
        }
        ASSERT_EQ(table.Count(), reference.size()) << op;
        ASSERT_LE(table.Count(), table.Capacity());
    }
    std::unordered_map<int, int> walked;
    for (const IntTable::Node& node : table) walked.emplace(node.m_Key, node.m_Value);
    EXPECT_EQ(walked, reference);
    // One use for each remaining node and one for the table.
    EXPECT_EQ(table.GetPool()->Uses(), reference.size() + 1);
}

}  // namespace
