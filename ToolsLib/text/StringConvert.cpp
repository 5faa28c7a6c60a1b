// Conversions between UTF-8, UTF-16 and the ANSI code page.
#include <climits>
#include <cstring>
#include <memory>
#include <new>

#include "platform/Platform.h"
#include "text/Utf8.h"
#include "text/ZunString.h"

namespace {

bool IsContinuation(unsigned char c) { return (c & 0xC0) == 0x80; }

// Bytes of the sequence a lead byte announces (1 for any other byte).
int SequenceLength(unsigned char lead) {
    if ((lead & 0xE0) == 0xC0) return 2;
    if ((lead & 0xF0) == 0xE0) return 3;
    if ((lead & 0xF8) == 0xF0) return 4;
    return 1;
}

// True when the k - 1 bytes after p exist within `remaining` bytes and are
// continuation bytes.
bool ContinuationsFollow(const unsigned char* p, int k, int remaining) {
    // Checked first, so that the loop does not read past the end.
    if (k > remaining) return false;
    for (int j = 1; j < k; ++j)
        if (!IsContinuation(p[j])) return false;
    return true;
}

// Bytes taken by the character at p, counted as Utf8CharCount counts.
int CharBytes(const unsigned char* p, int remaining) {
    // A sequence cut off by the end of the text counts as one character of its announced length,
    // so the result can exceed remaining. One broken by another byte counts as a single byte: E2
    // 41 42 gives 1.
    int k = SequenceLength(p[0]);
    if (k == 1 || k > remaining || ContinuationsFollow(p, k, remaining)) return k;
    return 1;
}

// Decodes the UTF-8 at p into one UTF-16 unit; returns the bytes used.
int DecodeUnit(const unsigned char* p, int remaining, char16_t* unit) {
    // Unlike CharBytes, a cut-off sequence is taken byte by byte here: E2 82 at the end becomes
    // the two units 0x00E2 and 0x0082.
    int k = SequenceLength(p[0]);
    if (k == 1 || !ContinuationsFollow(p, k, remaining)) {
        *unit = p[0];
        return 1;
    }
    // C3 A9 gives 3 << 6 | 0x29 = 0xE9.
    if (k == 2) *unit = char16_t((p[0] & 0x1F) << 6 | (p[1] & 0x3F));
    if (k == 3) *unit = char16_t((p[0] & 0x0F) << 12 | (p[1] & 0x3F) << 6 | (p[2] & 0x3F));
    if (k == 4) *unit = u'_';  // beyond the 16-bit range: no surrogate pairs
    return k;
}

const win::WCHAR* UnitsOf(const CZunString& s) { return reinterpret_cast<const win::WCHAR*>(s.GetBuffer()); }

}  // namespace

int Utf8CharCount(const char* bytes, int len) {
    const unsigned char* p = reinterpret_cast<const unsigned char*>(bytes);
    int count = 0;
    // CharBytes returns at least 1, so the loop ends; i may finish beyond len after a cut-off
    // sequence, which does no harm to the count.
    for (int i = 0; i < len; ++count) i += CharBytes(p + i, len - i);
    return count;
}

int Utf8CharOffset(const char* bytes, int len, int n) {
    const unsigned char* p = reinterpret_cast<const unsigned char*>(bytes);
    int i = 0;
    for (int c = 0; c < n && i < len; ++c) i += CharBytes(p + i, len - i);
    // Clamped because the last step can overshoot the text. An n beyond the character count also
    // gives len.
    return i < len ? i : len;
}

// Writes one to three bytes without a zero byte; 0x20AC becomes E2 82 AC. Surrogates are not
// paired: each half is encoded as three bytes of its own.
int Utf16UnitToUtf8(unsigned unit, char* out) {
    if (unit < 0x80) {
        out[0] = char(unit);
        return 1;
    }
    if (unit < 0x800) {
        out[0] = char(0xC0 | unit >> 6);
        out[1] = char(0x80 | (unit & 0x3F));
        return 2;
    }
    out[0] = char(0xE0 | unit >> 12);
    out[1] = char(0x80 | ((unit >> 6) & 0x3F));
    out[2] = char(0x80 | (unit & 0x3F));
    return 3;
}

int CZunString::Utf8Length() const { return Utf8CharCount(GetBuffer(), GetLength()); }

int CZunString::Utf8Offset(int n) const { return Utf8CharOffset(GetBuffer(), GetLength(), n); }

CZunString CZunString::Utf8ToUtf16() const {
    const unsigned char* p = reinterpret_cast<const unsigned char*>(GetBuffer());
    int len = GetLength();
    int units = 0;
    char16_t unit = 0;
    // This pass only counts units. The writing pass below uses the same DecodeUnit, so both agree
    // on the number and the record is filled exactly.
    for (int i = 0; i < len; ++units) i += DecodeUnit(p + i, len - i, &unit);
    if (units == 0) return CZunString();
    char* data = nullptr;
    // The limit keeps 2 * units within an int.
    CZunString result = units <= INT_MAX / 2 ? NewRecord(2 * units, &data) : CZunString();
    if (!result.m_pImp) return CZunString(nullptr, 2);
    for (int i = 0, u = 0; i < len; ++u) {
        i += DecodeUnit(p + i, len - i, &unit);
        std::memcpy(data + 2 * u, &unit, 2);
    }
    return result;
}

CZunString CZunString::Utf16ToUtf8() const {
    int len = GetLength();
    // An odd byte count cannot be UTF-16. The unit limit keeps the result within an int even at
    // three bytes per unit.
    if (len % 2 != 0 || len / 2 > 0x1FFFFFF5) return CZunString();
    int units = len / 2;
    const win::WCHAR* w = UnitsOf(*this);
    long long bytes = 0;
    char scratch[3];
    // Measures by encoding into a throwaway buffer, so that the record can be made at its exact
    // size before the second pass.
    for (int i = 0; i < units; ++i) bytes += Utf16UnitToUtf8(w[i], scratch);
    if (bytes == 0) return CZunString();
    char* data = nullptr;
    CZunString result = NewRecord(int(bytes), &data);
    if (!result.m_pImp) return CZunString();
    // data moves along with the output, while the record itself stays held by result.
    for (int i = 0; i < units; ++i) data += Utf16UnitToUtf8(w[i], data);
    return result;
}

CZunString CZunString::Utf16ToAnsi() const {
    int len = GetLength();
    if (len % 2 != 0) return CZunString();
    int units = len / 2;
    const win::WCHAR* w = UnitsOf(*this);
    // One closing zero unit is dropped so that it does not become a byte of the text; a text of
    // nothing else gives the empty string.
    if (units > 0 && w[units - 1] == 0) --units;
    // Keeps 4 * units + 40 below INT_MAX.
    if (units == 0 || units > (INT_MAX - 40) / 4) return CZunString();
    int size = 4 * units + 40;
    std::unique_ptr<char[]> buffer(new (std::nothrow) char[std::size_t(size)]);
    if (!buffer) return CZunString();
    // The length is passed explicitly, so the input needs no terminator and none is written;
    // written is exactly the text's length, or 0 when the conversion fails.
    int written = win::WideCharToMultiByte(win::CP_ACP, 0, w, units, buffer.get(), size, nullptr, nullptr);
    return CZunString(buffer.get(), written);
}
