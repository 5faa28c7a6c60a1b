/*
 * Checks what happens to hash table iterators when the table changes under them. A table knows the
 * iterators started on it: removing an entry moves those standing on it forward, or detaches them
 * when nothing follows. Growth and destruction detach them, and Swap hands them to the table that
 * now holds their entries. The expected lists rely on the fixed order of MakeTable, with MoveTo
 * placing an iterator and RestByNext listing what it has left.
 */
#include "base/UnivHash.h"
#include <gtest/gtest.h>
#include <memory>
#include <vector>

namespace {

using IntTable = CZunUnivHash_New<int, int>;
using Iter = IntTable::Iterator;

// 17 buckets. Table order: 17, 0 (bucket 0, newest first), 20, 3 (bucket 3), 16.
std::unique_ptr<IntTable> MakeTable() {
    auto table = std::make_unique<IntTable>(16);
    // 0 and 17 share a bucket, as do 3 and 20, which gives two chains of two. Values are ten times
    // the key, so a mix-up of entries shows.
    for (int key : {0, 17, 3, 20, 16}) table->Add(key, key * 10);
    return table;
}

void MoveTo(Iter& it, int key) {
    // Walks forward only, so the key must not lie behind the iterator. The bound exceeds the five
    // entries and stops a walk that would circle.
    for (int steps = 0; steps < 10 && it.IsAttached() && it.Key() != key; ++steps) it.Next();
    ASSERT_TRUE(it.IsAttached());
    ASSERT_EQ(it.Key(), key);
}

std::vector<int> RestByNext(Iter& it) {
    std::vector<int> keys;
    // Next comes before Key, so the entry the iterator stands on is listed only if Next reports it
    // again.
    for (int steps = 0; steps < 10 && it.Next(); ++steps) keys.push_back(it.Key());
    return keys;
}

TEST(UnivHashIterator, WalksInTableOrderAndDetachesAtTheEnd) {
    auto table = MakeTable();
    Iter it;
    std::vector<int> keys, values;
    for (bool more = it.Start(*table); more; more = it.Next()) {
        EXPECT_EQ(it.Owner(), table.get());
        keys.push_back(it.Key());
        values.push_back(it.Value());
    }
    EXPECT_EQ(keys, (std::vector<int>{17, 0, 20, 3, 16}));
    EXPECT_EQ(values, (std::vector<int>{170, 0, 200, 30, 160}));
    EXPECT_FALSE(it.IsAttached());
    EXPECT_FALSE(it.Next());
}

TEST(UnivHashIterator, StartOnATableWithoutEntriesStaysDetached) {
    // A table with capacity 0 may have no bucket to look into, so Start has to cope with that as
    // well as with empty buckets.
    IntTable empty(16), noBuckets(0);
    Iter it;
    EXPECT_FALSE(it.Start(empty));
    EXPECT_FALSE(it.Start(noBuckets));
    EXPECT_FALSE(it.IsAttached());
    EXPECT_EQ(it.Owner(), nullptr);
}

TEST(UnivHashIterator, RemovalMovesIteratorsForwardOrDetachesThem) {
    struct Case {
        const char* what;
        int on, removed;
        bool attached;
        int current;             // where the iterator stands after the removal
        std::vector<int> rest;   // what the following Next calls reach
    };
    // After its own entry is removed, the iterator already stands on the following one, and the
    // first Next stays there instead of stepping over it. So removing 17 gives current 0 and a
    // rest that begins with 0, while removing 3 from under an iterator on 17 leaves 17 out of the
    // rest.
    const Case cases[] = {
        {"current, chain goes on", 17, 17, true, 0, {0, 20, 3, 16}},
        {"current, end of its chain", 0, 0, true, 20, {20, 3, 16}},
        {"another entry ahead", 17, 3, true, 17, {0, 20, 16}},
        {"an entry already passed", 3, 17, true, 3, {16}},
        {"current, the very last", 16, 16, false, 0, {}},
    };
    for (const Case& c : cases) {
        auto table = MakeTable();
        Iter it;
        ASSERT_TRUE(it.Start(*table));
        MoveTo(it, c.on);
        int value = -1;
        ASSERT_EQ(table->Remove(c.removed, &value), 0) << c.what;
        EXPECT_EQ(value, c.removed * 10) << c.what;
        EXPECT_EQ(it.IsAttached(), c.attached) << c.what;
        // A detached iterator has no entry, so Key is not asked.
        if (c.attached) {
            EXPECT_EQ(it.Key(), c.current) << c.what;
        }
        EXPECT_EQ(RestByNext(it), c.rest) << c.what;
    }
}

TEST(UnivHashIterator, WalkThatRemovesEntriesVisitsEachOnce) {
    for (int removeEvery : {1, 2, 3}) {
        auto table = MakeTable();
        std::vector<int> visited;
        Iter it;
        int n = 0;
        for (bool more = it.Start(*table); more && n < 20; more = it.Next(), ++n) {
            visited.push_back(it.Key());
            if (n % removeEvery == 0) {
                ASSERT_EQ(table->Remove(it.Key()), 0);
            }
        }
        EXPECT_EQ(visited, (std::vector<int>{17, 0, 20, 3, 16})) << removeEvery;
        EXPECT_FALSE(it.IsAttached());
        // Removals happen at n = 0, k, 2k and so on up to 4, which is 4 / k + 1 of them: 5, 3 and
        // 2 for k = 1, 2 and 3, leaving 0, 2 and 3 entries.
        EXPECT_EQ(table->Count(), std::uint64_t(5 - (4 / removeEvery + 1))) << removeEvery;
    }
}

TEST(UnivHashIterator, EveryIteratorOnTheEntryMovesAndOthersStay) {
    auto table = MakeTable();
    Iter a, b, c;
    a.Start(*table);
    b.Start(*table);
    c.Start(*table);
    MoveTo(c, 20);
    table->Remove(17);
    EXPECT_EQ(a.Key(), 0);
    EXPECT_EQ(b.Key(), 0);
    EXPECT_EQ(c.Key(), 20);
    // c was not moved by the removal, so its Next takes a real step, from 20 to 3.
    EXPECT_TRUE(c.Next());
    EXPECT_EQ(c.Key(), 3);
}

TEST(UnivHashIterator, ReplacedNodeKeepsItsIterators) {
    auto table = MakeTable();
    Iter it;
    it.Start(*table);
    MoveTo(it, 0);
    ASSERT_EQ(table->Add(0, 5, IntTable::eReplace), IntTable::eStored);
    EXPECT_EQ(it.Key(), 0);
    EXPECT_EQ(it.Value(), 5);
    // Replacing is not a removal: Next goes on to 20 and does not report 0 a second time.
    EXPECT_EQ(RestByNext(it), (std::vector<int>{20, 3, 16}));
}

TEST(UnivHashIterator, DestroyedTableLeavesIteratorsDetached) {
    auto table = MakeTable();
    Iter a, b;
    a.Start(*table);
    b.Start(*table);
    MoveTo(b, 3);
    // Both iterators outlive the table, so it has to detach them while it is destroyed, or their
    // later calls would reach freed memory.
    table.reset();
    for (Iter* it : {&a, &b}) {
        EXPECT_FALSE(it->IsAttached());
        EXPECT_EQ(it->Owner(), nullptr);
        EXPECT_FALSE(it->Next());
    }
}

TEST(UnivHashIterator, GrowthEndsWalksInProgress) {
    // Room for two entries, so the third Add forces the growth.
    IntTable table(2);
    table.Add(1, 1);
    table.Add(2, 2);
    Iter it;
    ASSERT_TRUE(it.Start(table));
    ASSERT_EQ(table.Add(3, 3), IntTable::eStored);  // grows to capacity 4
    EXPECT_EQ(table.Capacity(), 4u);
    EXPECT_FALSE(it.IsAttached());
    EXPECT_FALSE(it.Next());
    EXPECT_TRUE(it.Start(table));  // a new walk sees the grown table
}

TEST(UnivHashIterator, SwapHandsIteratorsToTheTableHoldingTheirEntries) {
    auto table = MakeTable();
    IntTable other(4);
    other.Add(99, 990);
    Iter onTable, onOther;
    onTable.Start(*table);
    onOther.Start(other);
    table->Swap(other);
    EXPECT_EQ(onTable.Owner(), &other);
    EXPECT_EQ(onOther.Owner(), table.get());
    // The removal goes through `other` and must still move the iterator that was started on
    // `table`.
    ASSERT_EQ(other.Remove(17), 0);
    EXPECT_EQ(onTable.Key(), 0);
    // 99 was the only entry, so its iterator has nowhere to move and detaches.
    ASSERT_EQ(table->Remove(99), 0);
    EXPECT_FALSE(onOther.IsAttached());
}

TEST(UnivHashIterator, IteratorThatDiesFirstUnregisters) {
    auto table = MakeTable();
    {
        // Dies while standing on 17, the entry removed next, so a registration left behind would
        // be used by that removal.
        Iter it;
        it.Start(*table);
    }
    EXPECT_EQ(table->Remove(17), 0);  // must not touch the dead iterator
    Iter again;
    EXPECT_TRUE(again.Start(*table));
    EXPECT_EQ(again.Key(), 0);
}

}  // namespace
