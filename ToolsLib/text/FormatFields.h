// The texts of the formatter's own conversions and the filling of their
// fields.
#pragma once
#include <cstddef>
#include <cstdint>

#include "text/FormatConversion.h"
#include "text/GrowBuffer.h"

// Byte conversions: the text (cut to the precision and to kMaxFieldWidth
// bytes), padded to the width with spaces or `fill`.
void AppendByteField(CZunGrowBuffer& out, const CZunFormatConversion& spec, const char* text, std::size_t n,
                     char fill = ' ');
// UTF-8 conversions: width and precision count characters; a right-justified
// field with a width keeps the last characters, any other the first ones.
void AppendCharField(CZunGrowBuffer& out, const CZunFormatConversion& spec, const char* text, int len);

// %D: decimal of a 64-bit value, signed unless spec.unsignedValue, with a '+'
// for positive values under the '+' flag and ',' between groups of three
// digits under spec.group. Writes at most 28 bytes; returns the length.
int DecimalText(char* out, std::int64_t value, const CZunFormatConversion& spec);
// %m: lines of 16 bytes, shown as characters then as hexadecimal. An empty
// text unless 1 <= count <= 65,536; at most 270,336 bytes. Returns the length.
int DumpText(char* out, const unsigned char* bytes, int count);
