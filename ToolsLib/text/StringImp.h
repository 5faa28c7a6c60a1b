// The shared record behind CZunString. Its storage comes from the string
// record pool and goes back there when the last reference is released.
#pragma once
#include <atomic>
#include <cstdint>

#include "base/Reference.h"
#include "text/ZunString.h"

class CZunString::CZunStringImp : public CZunReference {
public:
    enum : std::uint32_t {
        eExternal = 1,   // m_pData is not ours to free
        eHashValid = 2,  // m_Hash holds the hash of the bytes
    };

    // Takes an owned buffer of len + 8 bytes, or an external one with `owner`
    // (which may be null) keeping it alive.
    CZunStringImp(char* data, int len, std::uint32_t flags, CZunReference* owner) noexcept
        : m_pData(data), m_Len(len), m_Flags(flags), m_pOwner(owner) {}

    // Null when the pool has no record to give; the new-expression then
    // yields null without running the constructor.
    static void* operator new(std::size_t size) noexcept;
    static void operator delete(void* record);

    bool IsExternal() const { return (m_Flags.load(std::memory_order_relaxed) & eExternal) != 0; }
    void InvalidateHash() { m_Flags.fetch_and(~std::uint32_t(eHashValid), std::memory_order_relaxed); }

    char* m_pData;
    int m_Len;
    // The hash cache is written without a lock by whichever thread hashes
    // first; every writer stores the same value.
    std::atomic<std::uint32_t> m_Flags;
    CZunReference* m_pOwner;
    std::atomic<std::uint32_t> m_Hash{0};

protected:
    ~CZunStringImp() override;
};
