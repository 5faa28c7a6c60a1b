// How a byte counter grows over time: a ring of samples of the counter taken
// at a regular period, so that the amount moved in any sampled interval is
// the difference of two neighbouring samples. Samples live in blocks of eight
// from one process-wide pool, so a long ring costs memory only for the
// samples actually taken.
#pragma once
#include <cstdint>
#include "base/NodePool.h"
#include "base/Ptr.h"

class CZunConnectionInTimeCharacteristics {
public:
    struct DataBlock {
        std::int64_t m_Samples[8];
    };
    // Histories of several threads share it, so every get and put is locked.
    using BlockPool = CZunSharedNodePool<DataBlock, 0>;

    // A ring of n + 1 samples (none for a negative n) holding `initial` as
    // its first sample. `period` (seconds) is kept for the owner.
    CZunConnectionInTimeCharacteristics(int n, std::int64_t initial, std::int64_t period);
    CZunConnectionInTimeCharacteristics(const CZunConnectionInTimeCharacteristics&) = delete;
    CZunConnectionInTimeCharacteristics& operator=(const CZunConnectionInTimeCharacteristics&) = delete;
    virtual ~CZunConnectionInTimeCharacteristics();

    // Stores v as the newest sample; once the ring is full it overwrites the
    // oldest. A sample for which no block can be had is dropped.
    void AddSample(std::int64_t v);
    // Begins a new series from the newest sample, or from v when there is
    // none. Blocks already taken stay.
    void Restart(std::int64_t v);

    // Samples readable now: the ring's size at most.
    int GetSampleCount() const;
    // Sample k of the readable ones, oldest first; false when k is out of range.
    bool GetSample(int k, std::int64_t* value) const;

    int GetCount() const { return m_Count; }
    int GetSize() const { return m_Size; }
    int GetBlockCount() const;
    std::int64_t GetStart() const { return m_Start; }
    std::int64_t GetPeriod() const { return m_Period; }
    // The running counter that owners add to and sample.
    std::int64_t GetCounter() const { return m_Cur; }
    void AddToCounter(std::int64_t n) { m_Cur += n; }

private:
    std::int64_t& SlotOf(int slot) const { return m_Blocks.GetPtr()[slot / 8]->m_Samples[slot % 8]; }

    int m_Count = 0;  // samples stored since construction or restart; grows past m_Size
    int m_Size;
    CZunPtr<DataBlock*> m_Blocks;
    std::int64_t m_Cur;
    std::int64_t m_Start;
    std::int64_t m_Period;
};

// The regular sampling of a row of four histories with periods of 1, 60,
// 3600 and 86400 seconds: history 0 takes `value` every call, and each next
// one takes it when the one below has just completed its period (60, 60 and
// 24 of its samples).
void SampleHistoryRow(CZunConnectionInTimeCharacteristics* const (&row)[4], std::int64_t value);
