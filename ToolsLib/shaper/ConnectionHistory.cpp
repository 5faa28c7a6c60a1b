#include "shaper/ConnectionHistory.h"
#include <climits>

namespace {

// n + 1 slots for n >= 0, kept within an int for the largest n.
int RingSize(int n) {
    if (n < 0) return 0;
    return n < INT_MAX ? n + 1 : INT_MAX;
}

// Whether a history that has just taken a sample has completed `every` of them.
bool Completed(const CZunConnectionInTimeCharacteristics& h, int every) {
    int taken = h.GetCount() - 1;
    return (taken < 0 ? 0 : taken) % every == 0;
}

}  // namespace

CZunConnectionInTimeCharacteristics::CZunConnectionInTimeCharacteristics(int n, std::int64_t initial,
                                                                         std::int64_t period)
    : m_Size(RingSize(n)),
      m_Blocks((std::uint64_t(m_Size) + 7) / 8),
      m_Cur(initial),
      m_Start(initial),
      m_Period(period) {
    for (std::uint64_t i = 0; i < m_Blocks.Count(); ++i) m_Blocks[i] = nullptr;
    AddSample(initial);
}

CZunConnectionInTimeCharacteristics::~CZunConnectionInTimeCharacteristics() {
    for (std::uint64_t i = m_Blocks.Count(); i-- > 0;)
        if (m_Blocks[i]) BlockPool::Delete(m_Blocks[i]);
}

void CZunConnectionInTimeCharacteristics::AddSample(std::int64_t v) {
    if (m_Size == 0) return;
    int slot = m_Count % m_Size;
    if (m_Count < m_Size) {
        // Still filling for the first time: the slot's block may be missing
        // (or the block table itself, when it could not be allocated).
        std::uint64_t block = std::uint64_t(slot / 8);
        if (block >= m_Blocks.Count()) return;
        if (!m_Blocks[block] && !(m_Blocks[block] = BlockPool::New())) return;
    }
    SlotOf(slot) = v;
    ++m_Count;
}

void CZunConnectionInTimeCharacteristics::Restart(std::int64_t v) {
    if (m_Count > 0) {
        std::int64_t newest = SlotOf((m_Count - 1) % m_Size);
        m_Start = newest;
        m_Count = 0;
        AddSample(newest);
    } else {
        m_Start = m_Cur = v;
        AddSample(v);
    }
}

int CZunConnectionInTimeCharacteristics::GetSampleCount() const { return m_Count < m_Size ? m_Count : m_Size; }

bool CZunConnectionInTimeCharacteristics::GetSample(int k, std::int64_t* value) const {
    if (k < 0 || k >= GetSampleCount()) return false;
    int oldest = m_Count <= m_Size ? 0 : m_Count % m_Size;
    *value = SlotOf(int((std::int64_t(oldest) + k) % m_Size));
    return true;
}

int CZunConnectionInTimeCharacteristics::GetBlockCount() const {
    int n = 0;
    for (std::uint64_t i = 0; i < m_Blocks.Count(); ++i) n += m_Blocks[i] != nullptr;
    return n;
}

void SampleHistoryRow(CZunConnectionInTimeCharacteristics* const (&row)[4], std::int64_t value) {
    static const int kEvery[3] = {60, 60, 24};
    for (int i = 0; i < 4; ++i) {
        row[i]->AddSample(value);
        if (i == 3 || !Completed(*row[i], kEvery[i])) return;
    }
}
