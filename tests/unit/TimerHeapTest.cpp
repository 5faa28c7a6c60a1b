/*
 * Checks a binary heap of timers that pops the earliest due time first and lets any entry be
 * removed through the pointer Insert returned. An entry records its level and index, which change
 * as it moves while the pointer stays the same. The tests look at pop order, positions, refused
 * handles and the entry pool that heaps share, then compare a long random run with a multiset.
 */
#include "base/TimerHeap.h"
#include <gtest/gtest.h>
#include <algorithm>
#include <cstdint>
#include <map>
#include <random>
#include <set>
#include <vector>
#include "base/NodePool.h"

namespace {

// The heap stores timer pointers only; tests use fake ones as tags.
CZunSocketTimer* Tag(std::uintptr_t n) { return reinterpret_cast<CZunSocketTimer*>(n * 16); }

using Entry = CZunTimerHeap::Entry;

// Pops everything, returning the tags in pop order.
std::vector<CZunSocketTimer*> Drain(CZunTimerHeap& heap) {
    std::vector<CZunSocketTimer*> order;
    // The bound ends the loop even if the heap never empties. The timer is read before PopTop,
    // since the entry is given up there.
    for (int n = 0; n < 1000 && heap.Top(); ++n) {
        order.push_back(heap.Top()->m_pTimer);
        EXPECT_TRUE(heap.PopTop());
    }
    return order;
}

TEST(TimerHeap, PopsInOrderOfDueTime) {
    CZunTimerHeap heap;
    const std::int64_t dues[] = {50, 30, 40, 10};
    for (std::int64_t due : dues) heap.Insert(due, Tag(due));
    EXPECT_EQ(heap.Count(), 4);
    EXPECT_EQ(heap.Top()->m_Due, 10);
    EXPECT_EQ(Drain(heap), (std::vector<CZunSocketTimer*>{Tag(10), Tag(30), Tag(40), Tag(50)}));
    EXPECT_EQ(heap.Count(), 0);
    EXPECT_EQ(heap.Top(), nullptr);
}

TEST(TimerHeap, EqualDueTimesPopFirstInsertedFirst) {
    CZunTimerHeap heap;
    // The second entry must not rise past an equal one, so only a strictly earlier due time may
    // move up.
    heap.Insert(100, Tag(1));
    heap.Insert(100, Tag(2));
    EXPECT_EQ(Drain(heap), (std::vector<CZunSocketTimer*>{Tag(1), Tag(2)}));
}

TEST(TimerHeap, LevelsAreAllocatedAsTheHeapReachesThemAndKept) {
    CZunTimerHeap heap;
    // Level k has room for 2^k entries, so insertions 1, 2, 4 and 8 each open a level: seven
    // entries fill levels 0 to 2 and the eighth starts level 3.
    const int levelsAfter[] = {1, 2, 2, 3, 3, 3, 3, 4};
    std::vector<Entry*> entries;
    for (int n = 0; n < 8; ++n) {
        entries.push_back(heap.Insert(n, Tag(n + 1)));  // increasing: nothing moves
        EXPECT_EQ(heap.AllocatedLevels(), levelsAfter[n]) << n;
    }
    // Insertion n (from 1) sits at level floor(log2 n), index n - 2^level.
    const int positions[8][2] = {{0, 0}, {1, 0}, {1, 1}, {2, 0}, {2, 1}, {2, 2}, {2, 3}, {3, 0}};
    for (int n = 0; n < 8; ++n) {
        EXPECT_EQ(entries[n]->m_Level, positions[n][0]) << n;
        EXPECT_EQ(entries[n]->m_Index, positions[n][1]) << n;
    }
    Drain(heap);
    // Popping everything keeps the four levels for reuse; Clear is what releases them.
    EXPECT_EQ(heap.AllocatedLevels(), 4);
    heap.Clear();
    EXPECT_EQ(heap.AllocatedLevels(), 0);
}

TEST(TimerHeap, HandlesFollowTheirEntriesThroughMoves) {
    CZunTimerHeap heap;
    Entry* late = heap.Insert(90, Tag(90));
    Entry* early = heap.Insert(10, Tag(10));  // rises to the root, pushing `late` down
    EXPECT_EQ(heap.Top(), early);
    EXPECT_EQ(early->m_Level, 0);
    EXPECT_EQ(late->m_Level, 1);
    EXPECT_EQ(late->m_Index, 0);
    // `late` was inserted at (0,0) and now sits at (1,0). Removing it through the old pointer
    // works only if its recorded position was updated by the move; a stale one would point at
    // `early`.
    EXPECT_TRUE(heap.RemoveAt(late));
    EXPECT_EQ(heap.Count(), 1);
    EXPECT_EQ(heap.Top(), early);
}

TEST(TimerHeap, RemovingTheOnlyEntryEmptiesTheHeap) {
    CZunTimerHeap heap;
    Entry* only = heap.Insert(5, Tag(5));
    EXPECT_TRUE(heap.RemoveAt(only));
    EXPECT_EQ(heap.Count(), 0);
    EXPECT_EQ(heap.Top(), nullptr);
    Entry* next = heap.Insert(7, Tag(7));  // lands on the first position again
    EXPECT_EQ(next->m_Level, 0);
    EXPECT_EQ(next->m_Index, 0);
}

TEST(TimerHeap, RemovingFromTheMiddleKeepsOrder) {
    CZunTimerHeap heap;
    // These are the numbers 1 to 15, each once, so the drain order after the removals has a single
    // right answer.
    const std::int64_t dues[] = {8, 3, 14, 1, 11, 6, 12, 2, 15, 9, 4, 13, 7, 10, 5};
    std::map<std::int64_t, Entry*> byDue;
    for (std::int64_t due : dues) byDue[due] = heap.Insert(due, Tag(due));
    for (std::int64_t due : {6, 1, 13, 9}) EXPECT_TRUE(heap.RemoveAt(byDue[due])) << due;
    EXPECT_EQ(heap.Count(), 11);
    std::vector<CZunSocketTimer*> expected;
    for (std::int64_t due : {2, 3, 4, 5, 7, 8, 10, 11, 12, 14, 15}) expected.push_back(Tag(due));
    EXPECT_EQ(Drain(heap), expected);
}

TEST(TimerHeap, RefusesHandlesThatAreNotItsEntries) {
    CZunTimerHeap heap, other;
    heap.Insert(1, Tag(1));
    heap.Insert(2, Tag(2));
    heap.Insert(3, Tag(3));  // filled: (0,0), (1,0), (1,1); next free (2,0)
    Entry* foreign = other.Insert(4, Tag(4));  // position (0,0), filled here too
    struct Case {
        const char* what;
        std::int32_t level;
        std::int64_t index;
    };
    // Each position must be refused before it is used to reach an entry. Level 0 has only index 0,
    // (2,0) is not filled yet, and a level of 64 is too large even to shift a 64-bit one by.
    const Case cases[] = {
        {"negative level", -1, 0}, {"negative index", 0, -1},     {"index beyond its level", 0, 1},
        {"next free position", 2, 0}, {"level above the heap", 3, 0}, {"level beyond all", 64, 0},
    };
    EXPECT_FALSE(heap.RemoveAt(nullptr));
    // Its position is in range and filled here, so a range check alone would remove Tag(1)
    // instead. The heap has to compare the pointer with the entry it holds there.
    EXPECT_FALSE(heap.RemoveAt(foreign));
    for (const Case& c : cases) {
        Entry bogus{0, c.level, c.index, Tag(9)};
        EXPECT_FALSE(heap.RemoveAt(&bogus)) << c.what;
    }
    EXPECT_EQ(heap.Count(), 3);
    EXPECT_EQ(Drain(heap), (std::vector<CZunSocketTimer*>{Tag(1), Tag(2), Tag(3)}));
    EXPECT_FALSE(heap.PopTop());
}

TEST(TimerHeap, EntryPoolLivesWhileEntriesAreOut) {
    using EntryPool = CZunSharedNodePool<Entry, -1>;
    // The pool is shared by all heaps with this entry type, so entries left over from another test
    // would already fail here.
    ASSERT_EQ(EntryPool::Current(), nullptr);
    {
        CZunTimerHeap heap;
        Entry* a = heap.Insert(1, Tag(1));
        heap.Insert(2, Tag(2));
        ASSERT_NE(EntryPool::Current(), nullptr);
        // Each entry that is out counts as one use: two after the inserts, one after the removal,
        // and the pool goes away with the last.
        EXPECT_EQ(EntryPool::Current()->Uses(), 2u);
        heap.RemoveAt(a);
        EXPECT_EQ(EntryPool::Current()->Uses(), 1u);
    }  // the destructor clears the heap
    EXPECT_EQ(EntryPool::Current(), nullptr);
}

// Random inserts (with many equal due times), removals by handle and pops
// against a reference multiset.
TEST(TimerHeap, MatchesAReferenceUnderRandomOperations) {
    // A fixed seed repeats the same sequence in each run, so a reported operation number can be
    // reproduced.
    std::mt19937 rng(7031);
    CZunTimerHeap heap;
    std::multiset<std::int64_t> reference;
    std::vector<Entry*> live;
    std::uintptr_t nextTag = 1;
    for (int op = 0; op < 5000; ++op) {
        // 0 and 1 insert, 2 and 3 remove by handle, 4 pops. Removals outnumber inserts three to
        // two, so the heap keeps running empty, and then an insert is forced.
        unsigned what = rng() % 5;
        if (what < 2 || live.empty()) {
            std::int64_t due = rng() % 200;
            live.push_back(heap.Insert(due, Tag(nextTag++)));
            reference.insert(due);
        } else if (what < 4) {
            std::size_t pick = rng() % live.size();
            Entry* entry = live[pick];
            // Copied first, because the handle is no longer valid after RemoveAt.
            std::int64_t due = entry->m_Due;
            ASSERT_TRUE(heap.RemoveAt(entry)) << op;
            // Erasing through the iterator drops one of several equal due times; erasing by value
            // would drop them all.
            reference.erase(reference.find(due));
            // Order in `live` does not matter, so the last handle fills the gap.
            live[pick] = live.back();
            live.pop_back();
        } else {
            Entry* top = heap.Top();
            ASSERT_NE(top, nullptr);
            // With equal due times the reference cannot tell which entry is on top, so the handle
            // itself is looked up and dropped before PopTop invalidates it.
            auto found = std::find(live.begin(), live.end(), top);
            ASSERT_NE(found, live.end());
            *found = live.back();
            live.pop_back();
            reference.erase(reference.begin());
            ASSERT_TRUE(heap.PopTop());
        }
        ASSERT_EQ(heap.Count(), std::int64_t(reference.size())) << op;
        if (!reference.empty()) {
            ASSERT_EQ(heap.Top()->m_Due, *reference.begin()) << op;
        }
        // Reads each live handle now and then, to show that moves and removals of other entries
        // left its due time intact.
        if (op % 500 == 0) {
            std::multiset<std::int64_t> held;
            for (Entry* entry : live) held.insert(entry->m_Due);
            ASSERT_EQ(held, reference) << op;
        }
    }
    // Below the smallest due time, 0, so the first comparison holds.
    std::int64_t last = -1;
    for (int n = 0; n < 10000 && heap.Top(); ++n) {
        ASSERT_GE(heap.Top()->m_Due, last);
        last = heap.Top()->m_Due;
        heap.PopTop();
    }
    EXPECT_EQ(heap.Count(), 0);
}

}  // namespace
