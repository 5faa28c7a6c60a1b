/*
 * Turns UTF-16 text into UTF-8, whichever of the three accepted code pages is named.
 * WideCharToMultiByte checks its arguments, then loops: NextCodePoint takes one or two units,
 * EncodeUtf8 makes one to four bytes in a small local array, and these are copied out only when a
 * size was given. One loop thus serves both measuring and writing.
 */
#include "platform/linux/CodePages.h"

#include <cstring>

#include "platform/linux/LastError.h"

namespace win {
namespace {

bool IsHighSurrogate(unsigned u) { return u >= 0xD800 && u <= 0xDBFF; }
bool IsLowSurrogate(unsigned u) { return u >= 0xDC00 && u <= 0xDFFF; }

// The code point at w[i] (a pair counts as one); advances i.
unsigned NextCodePoint(const WCHAR* w, int count, int* i) {
    unsigned u = w[(*i)++];
    // The bound is tested before w[*i] is read, so a high surrogate in the last place counts as
    // lone. D83D DE00 gives 0x10000 + (0x3D << 10) + 0x200 = 0x1F600.
    if (IsHighSurrogate(u) && *i < count && IsLowSurrogate(w[*i]))
        return 0x10000 + ((u - 0xD800) << 10) + (unsigned(w[(*i)++]) - 0xDC00);
    // Only the lone surrogate is consumed; the unit after it is converted on its own.
    if (IsHighSurrogate(u) || IsLowSurrogate(u)) return 0xFFFD;
    return u;
}

int EncodeUtf8(unsigned cp, unsigned char* out) {
    if (cp < 0x80) {
        out[0] = static_cast<unsigned char>(cp);
        return 1;
    }
    if (cp < 0x800) {
        out[0] = static_cast<unsigned char>(0xC0 | cp >> 6);
        out[1] = static_cast<unsigned char>(0x80 | (cp & 0x3F));
        return 2;
    }
    // U+20AC becomes E2 82 AC.
    if (cp < 0x10000) {
        out[0] = static_cast<unsigned char>(0xE0 | cp >> 12);
        out[1] = static_cast<unsigned char>(0x80 | ((cp >> 6) & 0x3F));
        out[2] = static_cast<unsigned char>(0x80 | (cp & 0x3F));
        return 3;
    }
    out[0] = static_cast<unsigned char>(0xF0 | cp >> 18);
    out[1] = static_cast<unsigned char>(0x80 | ((cp >> 12) & 0x3F));
    out[2] = static_cast<unsigned char>(0x80 | ((cp >> 6) & 0x3F));
    out[3] = static_cast<unsigned char>(0x80 | (cp & 0x3F));
    return 4;
}

bool IsUtf8CodePage(UINT codePage) { return codePage == CP_ACP || codePage == CP_OEMCP || codePage == CP_UTF8; }

}  // namespace

int WideCharToMultiByte(UINT codePage, DWORD flags, const WCHAR* wide, int count, char* out, int size,
                        const char* defaultChar, BOOL* usedDefaultChar) {
    if (!IsUtf8CodePage(codePage) || flags != 0 || defaultChar || usedDefaultChar || !wide || count == 0 ||
        count < -1 || size < 0 || (size > 0 && !out)) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return 0;
    }
    if (count == -1) {
        count = 0;
        while (wide[count] != 0) ++count;
        ++count;  // the terminator is converted too
    }
    long long written = 0;
    for (int i = 0; i < count;) {
        unsigned char bytes[4];
        int n = EncodeUtf8(NextCodePoint(wide, count, &i), bytes);
        if (size > 0) {
            // Tested before the copy, so no character is cut in half. Characters that did fit are
            // already in `out` when the call fails.
            if (written + n > size) {
                SetLastError(ERROR_INSUFFICIENT_BUFFER);
                return 0;
            }
            std::memcpy(out + written, bytes, std::size_t(n));
        }
        written += n;
        if (written > 0x7FFFFFFF) {
            SetLastError(ERROR_INVALID_PARAMETER);
            return 0;
        }
    }
    return int(written);
}

BOOL CharToOemA(const char* src, char* dst) {
    if (!src || !dst) return FALSE;
    // The added 1 carries the terminating zero along, and memmove allows the two buffers to
    // overlap.
    if (src != dst) std::memmove(dst, src, std::strlen(src) + 1);
    return TRUE;
}

}  // namespace win
