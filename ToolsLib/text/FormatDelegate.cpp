#include "text/FormatDelegate.h"

#include <cstdint>
#include <cstdio>

#include "text/FormatFields.h"
#include "text/FormatScratch.h"

namespace {

bool IsIntegerLetter(char c) {
    switch (c) {
    case 'd': case 'i': case 'o': case 'u': case 'x': case 'X':
        return true;
    default:
        return false;
    }
}

bool IsFloatLetter(char c) {
    switch (c) {
    case 'e': case 'E': case 'f': case 'g': case 'G':
        return true;
    default:
        return false;
    }
}

// A bare %d or %i (any integer modifier but h and hh): the digits are the
// same as the C library's, without its per-call cost.
bool IsPlainDecimal(const CZunFormatConversion& spec) {
    return (spec.letter == 'd' || spec.letter == 'i') && !spec.left && !spec.sign && !spec.widthGiven &&
           !spec.dot && !spec.unsignedValue && !spec.group && spec.modifier != CZunFormatConversion::eH &&
           spec.modifier != CZunFormatConversion::eHH;
}

// The piece as this C library reads it: width and precision always as '*'
// (so that their values can be kept within the scratch buffer), and a
// modifier that fits the value passed: 32-bit `l` values go without one,
// 64-bit values with "ll", doubles with none.
void BuildPiece(const CZunFormatConversion& spec, char* piece) {
    char* p = piece;
    *p++ = '%';
    if (spec.left) *p++ = '-';
    if (spec.sign) *p++ = spec.sign;
    if (spec.zeroFill) *p++ = '0';
    if (spec.widthGiven) *p++ = '*';
    if (spec.dot) {
        *p++ = '.';
        *p++ = '*';
    }
    if (IsIntegerLetter(spec.letter)) {
        if (spec.modifier == CZunFormatConversion::eHH) *p++ = 'h';
        if (spec.modifier == CZunFormatConversion::eHH || spec.modifier == CZunFormatConversion::eH) *p++ = 'h';
        if (spec.modifier == CZunFormatConversion::eLL || spec.modifier == CZunFormatConversion::eZ) {
            *p++ = 'l';
            *p++ = 'l';
        }
    }
    *p++ = spec.letter;
    *p = '\0';
}

template <class T>
int Print(char* scratch, const char* piece, const CZunFormatConversion& spec, T value) {
    const int width = spec.ByteWidth();
    if (spec.widthGiven && spec.dot) return std::snprintf(scratch, kScratchSize, piece, width, spec.printfPrecision, value);
    if (spec.widthGiven) return std::snprintf(scratch, kScratchSize, piece, width, value);
    if (spec.dot) return std::snprintf(scratch, kScratchSize, piece, spec.printfPrecision, value);
    return std::snprintf(scratch, kScratchSize, piece, value);
}

}  // namespace

bool IsDelegated(const CZunFormatConversion& spec) {
    if (spec.modifier == CZunFormatConversion::eZ) return IsIntegerLetter(spec.letter);
    return IsIntegerLetter(spec.letter) || IsFloatLetter(spec.letter) || spec.letter == 'p';
}

void AppendDelegated(CZunGrowBuffer& out, const CZunFormatConversion& spec, va_list* args, CZunScratchLease& scratch) {
    bool wide = spec.modifier == CZunFormatConversion::eLL || spec.modifier == CZunFormatConversion::eZ;
    if (IsPlainDecimal(spec)) {
        char text[32];
        long long value = wide ? va_arg(*args, long long) : va_arg(*args, int);
        return out.Append(text, std::size_t(DecimalText(text, value, spec)));
    }
    char piece[16];
    BuildPiece(spec, piece);
    int n = -1;
    if (IsIntegerLetter(spec.letter)) {
        long long value = wide ? va_arg(*args, long long) : va_arg(*args, int);
        if (char* buffer = scratch.Get())
            n = wide ? Print(buffer, piece, spec, value) : Print(buffer, piece, spec, int(value));
    } else if (IsFloatLetter(spec.letter)) {
        double value = va_arg(*args, double);
        // Without l, ll or L the value is a float's.
        bool fullPrecision = spec.modifier == CZunFormatConversion::eL || spec.modifier == CZunFormatConversion::eLL;
        if (char* buffer = scratch.Get()) n = Print(buffer, piece, spec, fullPrecision ? value : double(float(value)));
    } else {
        void* value = va_arg(*args, void*);
        if (char* buffer = scratch.Get()) n = Print(buffer, piece, spec, value);
    }
    if (n < 0) return;
    out.Append(scratch.Get(), std::size_t(n) < kScratchSize ? std::size_t(n) : kScratchSize - 1);
}
