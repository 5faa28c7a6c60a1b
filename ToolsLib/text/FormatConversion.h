// One conversion of a format: %[-][+| ][width][.precision][modifier][_][,]letter.
#pragma once
#include <cstdarg>

// The fields and texts of the byte conversions stop at the size of the
// scratch buffer (655,360 bytes and its zero byte); the character
// conversions build their text elsewhere and take any width.
constexpr int kMaxFieldWidth = 0xA0000;

struct CZunFormatConversion {
    enum Modifier { eNone, eHH, eH, eL, eLL, eZ };

    const char* begin = nullptr;  // the piece: '%' through the letter
    const char* end = nullptr;
    bool left = false;
    char sign = 0;          // '+', ' ' or 0
    bool zeroFill = false;  // the width began with '0'
    bool widthGiven = false;
    int width = -1;  // as given: each kind of conversion limits it as it needs
    bool dot = false;
    int precision = -1;        // -1: none (a '.' alone gives none)
    int printfPrecision = -1;  // the C library's reading (a '.' alone is 0), kept within the scratch buffer
    Modifier modifier = eNone;  // F and N are accepted and ignored
    bool unsignedValue = false; // '_'
    bool group = false;         // ','
    char letter = 0;            // 0 when the format ended first

    // The width within the byte conversions' limit.
    int ByteWidth() const {
        return width < -kMaxFieldWidth ? -kMaxFieldWidth : width > kMaxFieldWidth ? kMaxFieldWidth : width;
    }
};

// Parses the conversion at `percent`, taking the '*' width and precision
// from `args`; returns the character after the piece.
const char* ParseFormatConversion(const char* percent, va_list* args, CZunFormatConversion* spec);
