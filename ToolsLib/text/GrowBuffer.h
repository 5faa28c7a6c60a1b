// The output buffer of the formatter and of CZunString::Replace: it doubles
// as it fills. Once an append cannot be stored (no memory, or 2 GiB reached)
// the buffer is marked failed; later appends are only counted.
#pragma once
#include <cstddef>
#include <cstdint>

#include "text/ZunString.h"

class CZunGrowBuffer {
public:
    // Starts in the caller's storage, which must outlive the buffer.
    CZunGrowBuffer(char* storage, std::size_t capacity);
    // Starts with a heap block of `capacity` bytes.
    explicit CZunGrowBuffer(std::size_t capacity);
    ~CZunGrowBuffer();
    CZunGrowBuffer(const CZunGrowBuffer&) = delete;
    CZunGrowBuffer& operator=(const CZunGrowBuffer&) = delete;

    void Append(const char* bytes, std::size_t n);
    void AppendFill(char c, std::size_t n);

    // A copy of the bytes; the empty string when the buffer failed.
    CZunString ToString() const;
    bool Failed() const { return m_bFailed; }
    // The bytes so far, while the buffer has not failed.
    const char* Data() const { return m_p; }
    std::size_t Size() const { return std::size_t(m_Count); }

private:
    // Room for n more bytes at the end, or null once failed.
    char* Reserve(std::size_t n);

    char* m_p;
    std::uint64_t m_Capacity;
    std::uint64_t m_Count = 0;
    bool m_bOwned;
    bool m_bFailed = false;
};
