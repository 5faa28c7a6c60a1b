// Text conversions between UTF-16 and the ANSI and OEM code pages. Both code
// pages are UTF-8 here.
#pragma once
#include "platform/LayerHeader.h"
#include "platform/linux/Types.h"

namespace win {

constexpr UINT CP_ACP = 0;
constexpr UINT CP_OEMCP = 1;
constexpr UINT CP_UTF8 = 65001;

constexpr DWORD ERROR_INSUFFICIENT_BUFFER = 122;

// Converts `count` units (-1: up to and including the terminating zero) to the
// code page; surrogate pairs become one character, a lone surrogate U+FFFD.
// With `size` 0 returns the bytes needed; otherwise the bytes written, or 0
// (ERROR_INVALID_PARAMETER, or ERROR_INSUFFICIENT_BUFFER when it does not
// fit). Only the code pages above are known; flags must be 0 and there is no
// default character.
int WideCharToMultiByte(UINT codePage, DWORD flags, const WCHAR* wide, int count, char* out, int size,
                        const char* defaultChar, BOOL* usedDefaultChar);

// ANSI to OEM code page: a copy here (`src` and `dst` may be the same).
BOOL CharToOemA(const char* src, char* dst);

}  // namespace win
