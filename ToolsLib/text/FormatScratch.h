// The formatter's scratch buffers: one conversion's text is built in one.
// They are kept in a process-wide free list for reuse, so that any number of
// threads may format at once without a large allocation per call.
#pragma once
#include <cstddef>

#include "base/DList.h"
#include "base/Ptr.h"

constexpr std::size_t kScratchSize = 0xA0001;

struct CZunTmpSprintfBuffer : CZunDLink {
    CZunPtr<char> m_Buffer{kScratchSize, -1};
};

// One formatting call's hold on a scratch buffer: taken from the free list
// (or made) when a conversion first needs it, given back at the end.
class CZunScratchLease {
public:
    CZunScratchLease() = default;
    ~CZunScratchLease();
    CZunScratchLease(const CZunScratchLease&) = delete;
    CZunScratchLease& operator=(const CZunScratchLease&) = delete;

    // kScratchSize bytes, or null when no buffer can be had.
    char* Get();
    bool Failed() const { return m_bFailed; }

private:
    CZunTmpSprintfBuffer* m_pBuffer = nullptr;
    bool m_bFailed = false;
};
