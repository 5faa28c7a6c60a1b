/*
 * Builds the text of single conversions and pads it into fields. DecimalText and DumpText write
 * into storage the caller has made large enough and return a length without adding a zero byte.
 * The two Append functions cut a finished text to the precision, then pad it to the width on the
 * side that spec.left selects, one counting bytes and the other UTF-8 characters.
 */
#include "text/FormatFields.h"

#include "text/Utf8.h"

void AppendByteField(CZunGrowBuffer& out, const CZunFormatConversion& spec, const char* text, std::size_t n,
                     char fill) {
    if (spec.precision >= 0 && std::size_t(spec.precision) < n) n = std::size_t(spec.precision);
    if (n > std::size_t(kMaxFieldWidth)) n = kMaxFieldWidth;
    const int width = spec.ByteWidth();
    // Only a positive width pads, so an absent width (-1) or a negative '*' width adds nothing.
    // Testing width against n first keeps the unsigned subtraction from wrapping.
    std::size_t pad = width > 0 && std::size_t(width) > n ? std::size_t(width) - n : 0;
    // Left-justified fields are padded with spaces whatever fill is, since trailing zeros would
    // alter a number.
    if (spec.left) {
        out.Append(text, n);
        out.AppendFill(' ', pad);
    } else {
        out.AppendFill(fill, pad);
        out.Append(text, n);
    }
}

void AppendCharField(CZunGrowBuffer& out, const CZunFormatConversion& spec, const char* text, int len) {
    int chars = Utf8CharCount(text, len);
    if (spec.precision >= 0 && spec.precision < chars) {
        if (!spec.left && spec.widthGiven && spec.width >= 0) {
            // "abcdef" with width 4 and precision 3 starts at character 6 - 3 = 3, giving "def"
            // and one space of padding.
            int start = Utf8CharOffset(text, len, chars - spec.precision);
            text += start;
            len -= start;
        } else {
            len = Utf8CharOffset(text, len, spec.precision);
        }
        chars = spec.precision;
    }
    // chars is never negative, so a width of -1 or less gives no padding.
    std::size_t pad = spec.width > chars ? std::size_t(spec.width - chars) : 0;
    if (!spec.left) out.AppendFill(' ', pad);
    out.Append(text, std::size_t(len));
    if (spec.left) out.AppendFill(' ', pad);
}

int DecimalText(char* out, std::int64_t value, const CZunFormatConversion& spec) {
    // The largest unsigned value, 18446744073709551615, fills all 20 places.
    char digits[20];
    int n = 0;
    char sign = 0;
    if (spec.unsignedValue) {
        for (std::uint64_t v = std::uint64_t(value); v != 0; v /= 10) digits[n++] = char('0' + v % 10);
    } else {
        // Negative values are divided as they are, never negated, so that the
        // most negative value has its digits too.
        for (std::int64_t v = value; v != 0; v /= 10) digits[n++] = char('0' + (v < 0 ? -(v % 10) : v % 10));
        if (value < 0) sign = '-';
        if (value > 0 && spec.sign == '+') sign = '+';
    }
    // Zero passes through neither loop and gets its digit here.
    if (n == 0) digits[n++] = '0';
    char* p = out;
    if (sign) *p++ = sign;
    // Digits were collected lowest first, so they are written backwards. i digits are still to
    // come after each one: for 1234567 commas follow at i = 6 and i = 3, giving 1,234,567.
    for (int i = n; i-- > 0;) {
        *p++ = digits[i];
        if (spec.group && i > 0 && i % 3 == 0) *p++ = ',';
    }
    return int(p - out);
}

int DumpText(char* out, const unsigned char* bytes, int count) {
    static const char kHex[] = "0123456789ABCDEF";
    if (count < 1 || count > 65536) return 0;
    char* p = out;
    // A full line takes 16 + 1 + 48 + 1 = 66 bytes, so 65,536 bytes make 4,096 lines.
    for (int line = 0; line < count; line += 16) {
        int n = count - line < 16 ? count - line : 16;
        for (int i = 0; i < 16; ++i) {
            // A short last line is filled up with spaces here, so that its hexadecimal part starts
            // in the same column.
            unsigned char c = i < n ? bytes[line + i] : ' ';
            *p++ = c >= 0x20 && c != 0x7F ? char(c) : '.';
        }
        *p++ = ' ';
        for (int i = 0; i < n; ++i) {
            unsigned char c = bytes[line + i];
            *p++ = ' ';
            *p++ = kHex[c >> 4];
            *p++ = kHex[c & 0xF];
        }
        *p++ = '\n';
    }
    return int(p - out);
}
