// The library's printf-style formatter. Besides the usual conversions (handed
// to the C library) it knows %I (IPv4, host order), %J (IPv6 bytes), %D
// (64-bit decimal; %,D grouped, %_D unsigned), %S (CZunString*), %ls/%U
// (UTF-16), %M (MAC) and %m (hex dump).
#pragma once
#include <cstdarg>
#include <string>

#include "text/ZunString.h"

void FormatV(CZunString& out, const char* fmt, va_list args);
// The same text appended to `out`, without a string record of its own (for
// callers that gather several lines).
void FormatAppendV(std::string& out, const char* fmt, va_list args);
