/*
 * Implements the string handle: a pointer to a reference-counted record, or null for the empty
 * string. Constructors that copy bytes get their record from NewRecord and then fill it, while
 * copying a handle only adds a reference. Operations that build text return a new string, or share
 * an existing record when the result equals an operand. When a record or buffer cannot be had, the
 * handle stays null, so each step tests it before writing.
 */
#include "text/ZunString.h"

#include <climits>
#include <cstdlib>
#include <cstring>
#include <new>

#include "text/StringImp.h"
#include "text/StringPool.h"

namespace {

// The bytes of every empty string: read-only zeros, also good as a UTF-16
// terminator and for look-ahead.
const char kZeroBytes[8] = {};

// Lengths whose buffer (length + 8) still fits a signed 32-bit size.
constexpr int kMaxLength = INT_MAX - 8;

}  // namespace

void* CZunString::CZunStringImp::operator new(std::size_t) noexcept { return CZunStringPool::New(); }

void CZunString::CZunStringImp::operator delete(void* record) {
    CZunStringPool::Delete(static_cast<CZunStringRecord*>(record));
}

CZunString::CZunStringImp::~CZunStringImp() {
    if (IsExternal()) {
        if (m_pOwner) m_pOwner->Release();
    } else {
        std::free(m_pData);
    }
}

CZunString CZunString::NewRecord(int len, char** data) {
    if (len < 0 || len > kMaxLength) return CZunString();
    char* buffer = static_cast<char*>(std::malloc(std::size_t(len) + 8));
    if (!buffer) return CZunString();
    CZunStringImp* imp = new CZunStringImp(buffer, len, 0, nullptr);
    // No record exists to own the buffer yet, so it must be freed here.
    if (!imp) {
        std::free(buffer);
        return CZunString();
    }
    std::memset(buffer + len, 0, 8);
    CZunString result;
    // No AddRef: the handle takes over the reference the record is created with, and its
    // destructor releases it.
    result.m_pImp = imp;
    *data = buffer;
    return result;
}

CZunString::CZunString(const char* text) {
    if (!text) return;
    std::size_t len = std::strlen(text);
    // Text that is too long gives the empty string, not a shortened one.
    if (len > std::size_t(kMaxLength)) return;
    char* data = nullptr;
    *this = NewRecord(int(len), &data);
    if (m_pImp) std::memcpy(data, text, len);
}

CZunString::CZunString(const void* bytes, int len) {
    if (len <= 0) return;
    char* data = nullptr;
    *this = NewRecord(len, &data);
    if (!m_pImp) return;
    if (bytes)
        std::memcpy(data, bytes, std::size_t(len));
    else
        std::memset(data, 0, std::size_t(len));
}

CZunString::CZunString(const CZunString& other) noexcept : m_pImp(other.m_pImp) {
    if (m_pImp) m_pImp->AddRef();
}

CZunString::CZunString(CZunString&& other) noexcept : m_pImp(other.m_pImp) { other.m_pImp = nullptr; }

// The new record gains its reference before the old one loses its own, so self-assignment cannot
// destroy a record held only here.
CZunString& CZunString::operator=(const CZunString& other) noexcept {
    CZunStringImp* old = m_pImp;
    m_pImp = other.m_pImp;
    if (m_pImp) m_pImp->AddRef();
    if (old) old->Release();
    return *this;
}

CZunString& CZunString::operator=(CZunString&& other) noexcept {
    // Without this test a self-move would null the handle and release its own string.
    if (this != &other) {
        CZunStringImp* old = m_pImp;
        m_pImp = other.m_pImp;
        other.m_pImp = nullptr;
        if (old) old->Release();
    }
    return *this;
}

CZunString::~CZunString() {
    if (m_pImp) m_pImp->Release();
}

CZunString CZunString::Zeroed(int len) { return CZunString(nullptr, len); }

CZunString CZunString::FromWide(const win::WCHAR* w, int count, bool reference) {
    // Keeps the byte length within kMaxLength: 2 * 0x3FFFFFFA is 2147483636, and the limit is
    // 2147483639.
    constexpr int kMaxUnits = 0x3FFFFFFA;
    if (!w || count > kMaxUnits) return CZunString();
    if (count < 0) {
        count = 0;
        while (count < kMaxUnits && w[count] != 0) ++count;
    }
    if (!reference) return CZunString(w, 2 * count);
    if (count == 0) return CZunString();
    CZunString result;
    // External with a null owner, so the record's destructor leaves `w` alone.
    result.m_pImp = new CZunStringImp(reinterpret_cast<char*>(const_cast<win::WCHAR*>(w)), 2 * count,
                                      CZunStringImp::eExternal, nullptr);
    return result;
}

const CZunString& CZunString::Empty() {
    static const CZunString empty;
    return empty;
}

int CZunString::GetLength() const { return m_pImp ? m_pImp->m_Len : 0; }

const char* CZunString::GetBuffer() const { return m_pImp ? m_pImp->m_pData : kZeroBytes; }

// Compares lengths first, then bytes, so embedded NULs count and a null handle equals a record of
// length 0.
bool CZunString::operator==(const CZunString& other) const {
    int len = GetLength();
    return len == other.GetLength() && std::memcmp(GetBuffer(), other.GetBuffer(), std::size_t(len)) == 0;
}

std::uint32_t CZunString::GetHash() const {
    if (!m_pImp || m_pImp->m_Len == 0) return 0;
    // Acquire pairs with the release in fetch_or below: a thread that sees the flag also sees the
    // stored hash.
    if (m_pImp->m_Flags.load(std::memory_order_acquire) & CZunStringImp::eHashValid)
        return m_pImp->m_Hash.load(std::memory_order_relaxed);
    const unsigned char* p = reinterpret_cast<const unsigned char*>(m_pImp->m_pData);
    int len = m_pImp->m_Len;
    std::uint32_t hash = 0;
    // Up to 4 bytes are packed with the first byte lowest: "ab" gives 0x62 << 8 | 0x61 = 0x6261.
    // Longer strings rotate the hash left by 7 bits and xor in each byte.
    if (len <= 4) {
        for (int i = len; i-- > 0;) hash = hash << 8 | p[i];
    } else {
        for (int i = 0; i < len; ++i) hash = (hash << 7 | hash >> 25) ^ p[i];
    }
    m_pImp->m_Hash.store(hash, std::memory_order_relaxed);
    m_pImp->m_Flags.fetch_or(CZunStringImp::eHashValid, std::memory_order_release);
    return hash;
}

CZunString CZunString::operator+(const CZunString& other) const {
    if (!m_pImp) return other;
    if (!other.m_pImp) return *this;
    int left = GetLength(), right = other.GetLength();
    // Tested by subtraction because left + right could overflow an int. On failure the result is
    // the left operand unchanged.
    if (right > kMaxLength - left) return *this;
    char* data = nullptr;
    CZunString result = NewRecord(left + right, &data);
    if (!result.m_pImp) return *this;
    std::memcpy(data, GetBuffer(), std::size_t(left));
    std::memcpy(data + left, other.GetBuffer(), std::size_t(right));
    return result;
}

CZunString CZunString::Right(int n) const {
    int len = GetLength();
    if (n >= len) return *this;
    if (n <= 0) return CZunString();
    return CZunString(GetBuffer() + (len - n), n);
}

// A negative pos uses up part of the count: on "abcdef", Mid(-2, 5) leaves start 0 and n 3, giving
// "abc". The 64-bit values keep -start and start + n from overflowing.
CZunString CZunString::Mid(int pos, int count) const {
    long long start = pos, n = count;
    long long len = GetLength();
    if (start < 0) {
        n = n < -start ? 0 : n + start;
        start = 0;
    }
    if (start >= len || n == 0) return CZunString();
    if (n > 0) {
        if (start == 0 && n == len) return *this;
        if (start + n < len) return CZunString(GetBuffer() + start, int(n));
    }
    // Reached when the count is negative or runs to the end or past it: on "abcdef", Mid(4, 10)
    // becomes Right(2), "ef".
    return Right(int(len - start));
}
