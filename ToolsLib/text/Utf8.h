// UTF-8 character counting and UTF-16 unit encoding, shared by the string
// conversions and the formatter.
#pragma once

// Characters in `len` bytes: a lead byte of a 2, 3 or 4 byte sequence counts
// as one character of that many bytes when its continuation bytes follow or
// when the sequence runs past the end; any other byte is one character.
int Utf8CharCount(const char* bytes, int len);
// Byte offset of character n counted the same way; at most len.
int Utf8CharOffset(const char* bytes, int len, int n);
// Writes one UTF-16 unit as 1 to 3 UTF-8 bytes (surrogates one by one);
// returns the number of bytes.
int Utf16UnitToUtf8(unsigned unit, char* out);
