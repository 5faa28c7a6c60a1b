// CZunString: a handle to a shared, pooled, reference-counted byte string.
// The length is authoritative (NUL bytes allowed); the bytes are always
// followed by 8 zero bytes. Allocation failures never throw: they yield the
// empty string.
#pragma once
#include <cstdint>
#include "platform/Platform.h"

class CZunString {
public:
    class CZunStringImp;

    CZunString() noexcept = default;  // the empty string (no record)
    CZunString(const char* text);     // null: no record; "": a record of length 0
    CZunString(const void* bytes, int len);  // null bytes: len zero bytes; len <= 0: empty
    CZunString(const CZunString& other) noexcept;
    CZunString(CZunString&& other) noexcept;
    CZunString& operator=(const CZunString& other) noexcept;
    CZunString& operator=(CZunString&& other) noexcept;
    ~CZunString();

    static CZunString Zeroed(int len);
    // `count` < 0: up to the terminating zero unit. With `reference` the
    // string points at `w` without copying; the caller keeps `w` alive.
    static CZunString FromWide(const win::WCHAR* w, int count, bool reference);
    static const CZunString& Empty();

    int GetLength() const;
    const char* GetBuffer() const;  // never null
    bool operator==(const CZunString& other) const;
    bool operator!=(const CZunString& other) const { return !(*this == other); }
    std::uint32_t GetHash() const;
    // The record this handle points at (null for the empty string); lets
    // callers and tests tell shared strings from copies.
    const void* Record() const { return m_pImp; }

    CZunString operator+(const CZunString& other) const;
    CZunString Right(int n) const;
    CZunString Mid(int pos, int count) const;
    int Find(int pos, const char* text, int len = -1) const;
    CZunString ExtractToken(const CZunString& delimiters);
    int Replace(const CZunString& what, const CZunString& with);
    int SlashesToBackslashes();

    CZunString Utf8ToUtf16() const;
    CZunString Utf16ToUtf8() const;
    CZunString Utf16ToAnsi() const;
    int Utf8Length() const;
    int Utf8Offset(int n) const;

    // Formatted text (the library's formatter).
    void Format(const char* fmt, ...);
    static CZunString FormatNew(const char* fmt, ...);

private:
    // A new record of `len` bytes (0 allowed) for the caller to fill through
    // *data; the empty string when it cannot be had.
    static CZunString NewRecord(int len, char** data);

    CZunStringImp* m_pImp = nullptr;
};

// A string as a hash-table key: the hash cached in its record.
inline std::uint32_t ZunKeyHash(const CZunString& key) { return key.GetHash(); }
