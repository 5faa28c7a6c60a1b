/*
 * Collects bytes in one block that starts as the caller's storage or a heap block and moves to a
 * larger heap block when full. Both append functions go through Reserve, which alone changes the
 * count, the capacity and the ownership. Growth can move the block, so a pointer from Data holds
 * only until the next append.
 */
#include "text/GrowBuffer.h"

#include <cstdlib>
#include <cstring>

namespace {

constexpr std::uint64_t kMaxBytes = 0x7FFFFFFF;
constexpr std::uint64_t kMinCapacity = 32;

}  // namespace

CZunGrowBuffer::CZunGrowBuffer(char* storage, std::size_t capacity)
    : m_p(storage), m_Capacity(capacity), m_bOwned(false) {}

CZunGrowBuffer::CZunGrowBuffer(std::size_t capacity)
    : m_p(static_cast<char*>(std::malloc(capacity))), m_Capacity(capacity), m_bOwned(true) {
    if (!m_p) {
        m_Capacity = 0;
        m_bFailed = true;
    }
}

CZunGrowBuffer::~CZunGrowBuffer() {
    if (m_bOwned) std::free(m_p);
}

char* CZunGrowBuffer::Reserve(std::size_t n) {
    std::uint64_t count = m_Count;
    // Counted before any check, so Size keeps telling the length the whole text would have had.
    m_Count += n;
    if (m_bFailed) return nullptr;
    if (m_Count <= m_Capacity) return m_p + count;
    // Double what is needed, up to the largest size a string can hold.
    std::uint64_t need = m_Count;
    // A need of 1,500 bytes gives a capacity of 3,000.
    std::uint64_t capacity = need < kMaxBytes / 2 ? 2 * need : kMaxBytes;
    if (capacity < kMinCapacity) capacity = kMinCapacity;
    // The caller's storage did not come from malloc and must not reach realloc. If realloc fails,
    // m_p still owns the old block and the destructor frees it.
    char* grown = need >= kMaxBytes ? nullptr
                  : m_bOwned        ? static_cast<char*>(std::realloc(m_p, capacity))
                                    : static_cast<char*>(std::malloc(capacity));
    if (!grown) {
        m_bFailed = true;
        return nullptr;
    }
    if (!m_bOwned) std::memcpy(grown, m_p, count);
    m_p = grown;
    m_Capacity = capacity;
    m_bOwned = true;
    return m_p + count;
}

void CZunGrowBuffer::Append(const char* bytes, std::size_t n) {
    if (n == 0) return;
    if (char* at = Reserve(n)) std::memcpy(at, bytes, n);
}

void CZunGrowBuffer::AppendFill(char c, std::size_t n) {
    if (n == 0) return;
    if (char* at = Reserve(n)) std::memset(at, c, n);
}

CZunString CZunGrowBuffer::ToString() const {
    if (m_bFailed || m_Count >= kMaxBytes) return CZunString();
    return CZunString(m_p, int(m_Count));
}
