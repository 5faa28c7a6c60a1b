/*
 * Turns a printf-style format and its arguments into text. FormatV and FormatAppendV share one
 * path: Run copies the literal text up to a percent sign, has the conversion there parsed, and
 * AppendConversion picks the function that takes the argument and appends the field to the grow
 * buffer. The argument list travels by pointer, so that what one step takes is gone for the next.
 * A failure of the scratch lease or the buffer is noticed at the end and discards the whole text.
 */
#include "text/Format.h"

#include <cstdint>
#include <cstdio>
#include <cstring>

#include "text/AddressText.h"
#include "text/FormatDelegate.h"
#include "text/FormatFields.h"
#include "text/FormatScratch.h"
#include "text/GrowBuffer.h"
#include "text/Utf8.h"

namespace {

const char kNull[] = "(null)";

void AppendNull(CZunGrowBuffer& out, const CZunFormatConversion& spec) {
    AppendByteField(out, spec, kNull, sizeof kNull - 1);
}

// The character conversions' null is cut and filled as their texts are.
void AppendNullChars(CZunGrowBuffer& out, const CZunFormatConversion& spec) {
    AppendCharField(out, spec, kNull, sizeof kNull - 1);
}

void AppendText(CZunGrowBuffer& out, const CZunFormatConversion& spec, const char* text) {
    if (!text) return AppendNull(out, spec);
    // Never looks further than the field can show.
    std::size_t limit = spec.precision >= 0 && spec.precision < kMaxFieldWidth ? spec.precision : kMaxFieldWidth;
    // When no zero byte lies within the limit, the text counts as exactly limit bytes long, so
    // with a precision of 4 the caller may pass four characters without a terminating zero.
    const void* zero = std::memchr(text, 0, limit);
    AppendByteField(out, spec, text, zero ? std::size_t(static_cast<const char*>(zero) - text) : limit);
}

void AppendUtf8(CZunGrowBuffer& out, const CZunFormatConversion& spec, const CZunString& text) {
    AppendCharField(out, spec, text.GetBuffer(), text.GetLength());
}

void AppendWide(CZunGrowBuffer& out, const CZunFormatConversion& spec, const win::WCHAR* text) {
    if (!text) return AppendNullChars(out, spec);
    AppendUtf8(out, spec, CZunString::FromWide(text, -1, true).Utf16ToUtf8());
}

void AppendWideChar(CZunGrowBuffer& out, const CZunFormatConversion& spec, unsigned unit) {
    // One UTF-16 unit needs at most three bytes in UTF-8; the mask keeps the low 16 bits of the
    // promoted argument.
    char bytes[3];
    AppendCharField(out, spec, bytes, Utf16UnitToUtf8(unit & 0xFFFF, bytes));
}

void AppendByte(CZunGrowBuffer& out, const CZunFormatConversion& spec, int value) {
    char c = char(value);
    // A zero character gives an empty field, so the character itself puts no zero byte into the
    // text.
    AppendByteField(out, spec, &c, c ? 1 : 0);
}

void AppendDecimal(CZunGrowBuffer& out, const CZunFormatConversion& spec, std::int64_t value) {
    char text[32];
    int n = DecimalText(text, value, spec);
    // Zeros filled in before a minus sign would turn -5 in a field of four into 00-5, so a text
    // that starts with the sign is filled with spaces.
    AppendByteField(out, spec, text, std::size_t(n), spec.zeroFill && text[0] != '-' ? '0' : ' ');
}

void AppendIpv4(CZunGrowBuffer& out, const CZunFormatConversion& spec, std::uint32_t address) {
    char text[16];
    AppendByteField(out, spec, text, std::strlen(FormatIpv4(text, address)));
}

void AppendIpv6(CZunGrowBuffer& out, const CZunFormatConversion& spec, const unsigned char* address) {
    if (!address) return AppendNull(out, spec);
    // Eight groups of four digits and seven colons make 39 characters, plus the terminating zero.
    char text[40];
    AppendByteField(out, spec, text, std::strlen(FormatIpv6(text, address)));
}

void AppendMac(CZunGrowBuffer& out, const CZunFormatConversion& spec, const unsigned char* mac) {
    if (!mac) return AppendNull(out, spec);
    char text[18];
    int n = std::snprintf(text, sizeof text, "%02x:%02x:%02x:%02x:%02x:%02x", mac[0], mac[1], mac[2], mac[3],
                          mac[4], mac[5]);
    AppendByteField(out, spec, text, std::size_t(n));
}

void AppendDump(CZunGrowBuffer& out, const CZunFormatConversion& spec, const unsigned char* bytes, int count,
                CZunScratchLease& scratch) {
    if (!bytes) return AppendNull(out, spec);
    if (char* buffer = scratch.Get()) AppendByteField(out, spec, buffer, std::size_t(DumpText(buffer, bytes, count)));
}

void AppendZunString(CZunGrowBuffer& out, const CZunFormatConversion& spec, const CZunString* text) {
    if (!text) return AppendNullChars(out, spec);
    AppendUtf8(out, spec, *text);
}

bool IsLetter(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }

void AppendPiece(CZunGrowBuffer& out, const CZunFormatConversion& spec) {
    out.Append(spec.begin, std::size_t(spec.end - spec.begin));
}

// One conversion: the engine's own, one handed to the C library, or (for a
// letter neither knows) the piece itself, with no argument taken. After z any
// letter makes a z conversion, which takes its 64-bit value whatever the
// letter; those the C library cannot print with it show as the piece.
void AppendConversion(CZunGrowBuffer& out, const CZunFormatConversion& spec, va_list* args, CZunScratchLease& scratch) {
    // Asked first, so the C library's conversions never reach the switch below, even when they
    // share a letter with it.
    if (IsDelegated(spec)) return AppendDelegated(out, spec, args, scratch);
    if (spec.modifier == CZunFormatConversion::eZ) {
        // The value is read only to step past it; otherwise the next conversion would take it as
        // its own argument.
        if (IsLetter(spec.letter)) va_arg(*args, long long);
        return AppendPiece(out, spec);
    }
    bool wide = spec.modifier == CZunFormatConversion::eL;
    switch (spec.letter) {
    case '%':
        return out.Append("%", 1);
    case 'c':
        if (wide) return AppendWideChar(out, spec, va_arg(*args, unsigned));
        return AppendByte(out, spec, va_arg(*args, int));
    case 's':
        if (wide) return AppendWide(out, spec, va_arg(*args, const win::WCHAR*));
        return AppendText(out, spec, va_arg(*args, const char*));
    case 'U':
        return AppendWide(out, spec, va_arg(*args, const win::WCHAR*));
    case 'S':
        return AppendZunString(out, spec, va_arg(*args, const CZunString*));
    case 'D':
        return AppendDecimal(out, spec, va_arg(*args, long long));
    case 'I':
        return AppendIpv4(out, spec, va_arg(*args, std::uint32_t));
    case 'J':
        return AppendIpv6(out, spec, va_arg(*args, const unsigned char*));
    case 'M':
    case ':':
        return AppendMac(out, spec, va_arg(*args, const unsigned char*));
    case 'm': {
        // The pointer is read in a statement of its own because the order in which a call
        // evaluates its arguments is unspecified. The count is taken even when the pointer is
        // null, which keeps later conversions in step.
        const unsigned char* bytes = va_arg(*args, const unsigned char*);
        return AppendDump(out, spec, bytes, va_arg(*args, int), scratch);
    }
    default:
        return AppendPiece(out, spec);
    }
}

void Run(CZunGrowBuffer& out, const char* fmt, va_list* args, CZunScratchLease& scratch) {
    // A failed scratch lease ends the loop early, since FormatInto will reject the text anyway.
    for (const char* p = fmt; *p && !scratch.Failed();) {
        const char* percent = std::strchr(p, '%');
        if (!percent) return out.Append(p, std::strlen(p));
        out.Append(p, std::size_t(percent - p));
        CZunFormatConversion spec;
        p = ParseFormatConversion(percent, args, &spec);
        AppendConversion(out, spec, args, scratch);
    }
}

// Formats into `text`; false when the text is incomplete (without a scratch
// buffer or memory): the result is then empty.
bool FormatInto(CZunGrowBuffer& text, const char* fmt, va_list args) {
    CZunScratchLease scratch;
    va_list ap;
    // Where va_list is an array type, the parameter is really a pointer and its address has the
    // wrong type for Run. The local copy gives a proper va_list to point at.
    va_copy(ap, args);
    Run(text, fmt, &ap, scratch);
    va_end(ap);
    return !scratch.Failed() && !text.Failed();
}

constexpr const char* kNullFormat = "(null format string)";

}  // namespace

void FormatV(CZunString& out, const char* fmt, va_list args) {
    if (!fmt) {
        out = CZunString(kNullFormat);
        return;
    }
    char storage[1024];
    CZunGrowBuffer text(storage, sizeof storage);
    // The text is complete before out is assigned, so an argument may refer to out itself, as in
    // s.Format("%S!", &s).
    out = FormatInto(text, fmt, args) ? text.ToString() : CZunString();
}

void FormatAppendV(std::string& out, const char* fmt, va_list args) {
    if (!fmt) {
        out.append(kNullFormat);
        return;
    }
    char storage[1024];
    CZunGrowBuffer text(storage, sizeof storage);
    // On failure nothing is appended, and out keeps what it held before.
    if (FormatInto(text, fmt, args)) out.append(text.Data(), text.Size());
}

void CZunString::Format(const char* fmt, ...) {
    va_list args;
    va_start(args, fmt);
    FormatV(*this, fmt, args);
    va_end(args);
}

CZunString CZunString::FormatNew(const char* fmt, ...) {
    CZunString result;
    va_list args;
    va_start(args, fmt);
    FormatV(result, fmt, args);
    va_end(args);
    return result;
}
