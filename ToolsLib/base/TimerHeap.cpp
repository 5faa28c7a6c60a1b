/*
 * Keeps timers in a binary min-heap stored as one array per level, level n having 2^n slots.
 * Insert fills the next free position, named by m_Level and m_Index, and sifts the entry up.
 * RemoveAt swaps the entry with the last one, drops it, and sifts the moved one into place. Moves
 * exchange slot pointers and the positions recorded in the entries, so both must always agree.
 */
#include "base/TimerHeap.h"
#include <new>
#include "base/NodePool.h"

namespace {

// Heap callers hold the library lock, which serialises the pool as well.
using EntryPool = CZunSharedNodePool<CZunTimerHeap::Entry, -1>;

const char* const kNewArrayError = "new [] error";

std::int64_t LevelSize(std::int32_t level) { return std::int64_t(1) << level; }

}  // namespace

CZunTimerHeap::Entry* CZunTimerHeap::Insert(std::int64_t due, CZunSocketTimer* timer) {
    // The level may still have storage from before the heap shrank; new storage starts as null
    // slots, which Clear relies on.
    if (!m_Levels[m_Level]) {
        m_Levels[m_Level] = new (std::nothrow) Entry*[LevelSize(m_Level)]();
        if (!m_Levels[m_Level]) throw kNewArrayError;
    }
    Entry* entry = EntryPool::New(due, m_Level, m_Index, timer);
    // No count or position has changed yet, so the heap stays usable after this throw.
    if (!entry) throw kNewArrayError;
    SlotAt(m_Level, m_Index) = entry;
    SiftUp(entry);
    ++m_Count;
    // Filling level 1 makes m_Index 2, so the next free position becomes level 2, index 0.
    if (++m_Index == LevelSize(m_Level)) {
        m_Index = 0;
        ++m_Level;
    }
    return entry;
}

bool CZunTimerHeap::RemoveAt(Entry* entry) {
    // The entry must sit in the very slot it records, which rejects entries of another heap.
    if (!entry || !IsFilled(entry->m_Level, entry->m_Index) || SlotAt(entry->m_Level, entry->m_Index) != entry)
        return false;
    // Steps back to the last filled position: with 3 entries, level 2, index 0 becomes level 1,
    // index 1.
    if (m_Index == 0)
        m_Index = LevelSize(--m_Level);
    --m_Index;
    Entry* last = SlotAt(m_Level, m_Index);
    Exchange(entry, last);
    SlotAt(m_Level, m_Index) = nullptr;
    EntryPool::Delete(entry);
    --m_Count;
    // The moved entry may come from another branch and be earlier than its new parent, so both
    // directions are tried; at most one moves it.
    if (last != entry) {
        SiftUp(last);
        SiftDown(last);
    }
    return true;
}

void CZunTimerHeap::Clear() {
    for (std::int32_t level = kLevels - 1; level >= 0; --level) {
        Entry** slots = m_Levels[level];
        if (!slots) continue;
        for (std::int64_t i = LevelSize(level) - 1; i >= 0; --i) {
            if (!slots[i]) continue;
            EntryPool::Delete(slots[i]);
            --m_Count;
        }
        delete[] slots;
        m_Levels[level] = nullptr;
    }
    m_Level = 0;
    m_Index = 0;
}

int CZunTimerHeap::AllocatedLevels() const {
    int n = 0;
    for (Entry** slots : m_Levels) n += slots != nullptr;
    return n;
}

bool CZunTimerHeap::IsFilled(std::int32_t level, std::int64_t index) const {
    if (level < 0 || index < 0 || level > m_Level || level >= kLevels) return false;
    if (std::uint64_t(index) >> level) return false;  // index beyond 2^level
    return level < m_Level || index < m_Index;
}

void CZunTimerHeap::Put(Entry* entry, std::int32_t level, std::int64_t index) {
    SlotAt(level, index) = entry;
    entry->m_Level = level;
    entry->m_Index = index;
}

void CZunTimerHeap::Exchange(Entry* a, Entry* b) {
    std::int32_t level = a->m_Level;
    std::int64_t index = a->m_Index;
    Put(a, b->m_Level, b->m_Index);
    Put(b, level, index);
}

void CZunTimerHeap::SiftUp(Entry* entry) {
    while (entry->m_Level > 0) {
        Entry* parent = SlotAt(entry->m_Level - 1, entry->m_Index / 2);
        // The strict comparison leaves an entry below a parent with the same due time.
        if (!(entry->m_Due < parent->m_Due)) return;
        Exchange(entry, parent);
    }
}

void CZunTimerHeap::SiftDown(Entry* entry) {
    for (;;) {
        std::int32_t childLevel = entry->m_Level + 1;
        // Children of index i are 2i and 2i + 1 one level down, matching the index / 2 in SiftUp.
        std::int64_t left = 2 * entry->m_Index;
        if (!IsFilled(childLevel, left)) return;
        Entry* child = SlotAt(childLevel, left);
        if (IsFilled(childLevel, left + 1)) {
            Entry* right = SlotAt(childLevel, left + 1);
            // The earlier child must rise, or it would end up below a later one; on a tie the
            // right child is taken.
            if (!(child->m_Due < right->m_Due)) child = right;
        }
        if (!(child->m_Due < entry->m_Due)) return;
        Exchange(entry, child);
    }
}
