/*
 * Reads one conversion from left to right with a single pointer, filling the caller's spec as it
 * goes. Each optional part is tried once in a fixed order, so a flag out of place ends up as the
 * letter. Values for '*' leave the va_list in the order width, precision, which makes the
 * converted value the next argument on return. Letters are stored unchecked, and the spec must
 * arrive with its default values because absent parts are not reset.
 */
#include "text/FormatConversion.h"

#include <climits>

namespace {

// Delegated precisions leave room in the scratch buffer for a sign, 309
// integer digits, the point and an exponent.
constexpr int kMaxPrecision = kMaxFieldWidth - 400;

bool IsDigit(char c) { return c >= '0' && c <= '9'; }

// Decimal digits at *p, saturating at `limit`.
int ReadNumber(const char** p, int limit) {
    long long value = 0;
    // Digits beyond the limit are still consumed, so parsing resumes behind the number; value
    // stops growing once it exceeds limit, which keeps the long long from overflowing.
    for (; IsDigit(**p); ++*p)
        if (value <= limit) value = value * 10 + (**p - '0');
    return value > limit ? limit : int(value);
}

// Leaves *modifier untouched when no modifier stands at p.
const char* ParseModifier(const char* p, CZunFormatConversion::Modifier* modifier) {
    switch (*p) {
    case 'h':
        *modifier = p[1] == 'h' ? CZunFormatConversion::eHH : CZunFormatConversion::eH;
        return p + (p[1] == 'h' ? 2 : 1);
    case 'l':
        *modifier = p[1] == 'l' ? CZunFormatConversion::eLL : CZunFormatConversion::eL;
        return p + (p[1] == 'l' ? 2 : 1);
    case 'L':
        *modifier = CZunFormatConversion::eLL;
        return p + 1;
    case 'z':
        *modifier = CZunFormatConversion::eZ;
        return p + 1;
    case 'F':
    case 'N':
        return p + 1;
    default:
        return p;
    }
}

}  // namespace

const char* ParseFormatConversion(const char* percent, va_list* args, CZunFormatConversion* spec) {
    const char* p = percent + 1;
    spec->begin = percent;
    if (*p == '-') {
        spec->left = true;
        ++p;
    }
    if (*p == '+' || *p == ' ') spec->sign = *p++;
    if (*p == '*') {
        spec->widthGiven = true;
        spec->width = va_arg(*args, int);
        ++p;
    } else if (IsDigit(*p)) {
        // The zero is also part of the number: "08" gives zeroFill and width 8.
        spec->zeroFill = *p == '0';
        spec->widthGiven = true;
        spec->width = ReadNumber(&p, INT_MAX);
    }
    if (*p == '.') {
        spec->dot = true;
        ++p;
        if (*p == '*') {
            int precision = va_arg(*args, int);
            spec->precision = precision < 0 ? -1 : precision;
            ++p;
        } else {
            bool digits = IsDigit(*p);
            int precision = ReadNumber(&p, INT_MAX);
            // For "%.f" no digit is read, so precision stays -1 while printfPrecision becomes 0.
            spec->precision = digits ? precision : -1;
            spec->printfPrecision = precision;
        }
        // A '*' precision below zero skips this and leaves both at -1. "%.700000f" keeps 700000 in
        // precision but passes 654960 on.
        if (spec->precision >= 0)
            spec->printfPrecision = spec->precision > kMaxPrecision ? kMaxPrecision : spec->precision;
    }
    p = ParseModifier(p, &spec->modifier);
    if (*p == '_') {
        spec->unsignedValue = true;
        ++p;
    }
    if (*p == ',') {
        spec->group = true;
        ++p;
    }
    spec->letter = *p;
    // At the end of the format the pointer stays on the zero byte, so the caller cannot step past
    // it.
    if (*p) ++p;
    spec->end = p;
    return p;
}
