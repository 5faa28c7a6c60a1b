// A binary min-heap of timers by due time. Entries know their own position,
// so a timer can be taken out of the middle in logarithmic time through the
// entry it was given, and the storage grows by whole levels so that entries
// never move in memory. Entries come from one process-wide pool shared by
// all heaps; every call on any heap must be made under one common lock (the
// library lock), which also covers that pool.
#pragma once
#include <cstdint>

class CZunSocketTimer;

class CZunTimerHeap {
public:
    static constexpr int kLevels = 64;

    // The handle a timer keeps for its scheduled entry.
    struct Entry {
        std::int64_t m_Due;  // microseconds of the library clock
        std::int32_t m_Level;
        std::int64_t m_Index;
        CZunSocketTimer* m_pTimer;
    };

    CZunTimerHeap() = default;
    CZunTimerHeap(const CZunTimerHeap&) = delete;
    CZunTimerHeap& operator=(const CZunTimerHeap&) = delete;
    ~CZunTimerHeap() { Clear(); }

    // Schedules `timer` at `due`; among equal due times an entry does not rise
    // above one already there. Throws "new [] error" (const char*) when a
    // level or an entry cannot be allocated.
    Entry* Insert(std::int64_t due, CZunSocketTimer* timer);
    // The earliest entry, or null when the heap is empty.
    Entry* Top() const { return m_Count ? m_Levels[0][0] : nullptr; }
    // Drops the earliest entry; false when the heap is empty.
    bool PopTop() { return RemoveAt(Top()); }
    // Drops `entry`; false, with nothing changed, for a null handle or one
    // that is not an entry of this heap.
    bool RemoveAt(Entry* entry);
    // Drops every entry and frees the levels.
    void Clear();

    std::int64_t Count() const { return m_Count; }
    // Levels with storage; they are kept while the heap shrinks.
    int AllocatedLevels() const;

private:
    Entry*& SlotAt(std::int32_t level, std::int64_t index) const { return m_Levels[level][index]; }
    bool IsFilled(std::int32_t level, std::int64_t index) const;
    void Put(Entry* entry, std::int32_t level, std::int64_t index);
    void Exchange(Entry* a, Entry* b);
    void SiftUp(Entry* entry);
    void SiftDown(Entry* entry);

    std::int64_t m_Count = 0;
    Entry** m_Levels[kLevels] = {};
    std::int32_t m_Level = 0;   // level of the next free position
    std::int64_t m_Index = 0;   // its index within that level
};
