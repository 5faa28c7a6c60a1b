// Console code pages and the run-time lookup of functions in system modules.
// There is no console font here: the one module known, Kernel32.dll, offers
// no function by name, so looking up the font functions finds none.
#pragma once
#include "platform/LayerHeader.h"
#include "platform/linux/Types.h"

namespace win {

using SHORT = std::int16_t;
using HMODULE = HANDLE;
using FARPROC = std::intptr_t (*)();

// The code pages are kept as given; both start as UTF-8.
UINT GetConsoleCP();
UINT GetConsoleOutputCP();
BOOL SetConsoleCP(UINT codePage);
BOOL SetConsoleOutputCP(UINT codePage);

// "Kernel32.dll" (any case, ".dll" optional) gives its module; any other name
// fails with ERROR_MOD_NOT_FOUND.
HMODULE LoadLibraryW(const WCHAR* name);
// Null with ERROR_PROC_NOT_FOUND for every name.
FARPROC GetProcAddress(HMODULE module, const char* name);
BOOL FreeLibrary(HMODULE module);

struct COORD {
    SHORT X;
    SHORT Y;
};

constexpr int LF_FACESIZE = 32;

struct CONSOLE_FONT_INFOEX {
    ULONG cbSize;
    DWORD nFont;
    COORD dwFontSize;
    UINT FontFamily;
    UINT FontWeight;
    WCHAR FaceName[LF_FACESIZE];
};
static_assert(sizeof(CONSOLE_FONT_INFOEX) == 84, "the console font record keeps its system size");

}  // namespace win
