/*
 * Keeps the two console code pages as atomic values, unchecked, and answers module lookups with a
 * single object. Kernel32 makes that object on first use; LoadLibraryW hands out the same pointer
 * each time and FreeLibrary knows it by address, without counting loads.
 */
#include "platform/linux/Console.h"

#include <atomic>
#include <string>

#include "platform/linux/LastError.h"
#include "platform/linux/Object.h"

namespace win {

using namespace linuxlayer;  // the layer's own names

namespace {

constexpr UINT kUtf8 = 65001;

std::atomic<UINT> g_InputCodePage{kUtf8};
std::atomic<UINT> g_OutputCodePage{kUtf8};

struct ModuleObject : Object {};

HMODULE Kernel32() {
    // Created once even when threads race here, and never deleted, so the handle stays valid after
    // FreeLibrary.
    static ModuleObject* const module = new ModuleObject;
    return module;
}

// Module names ignore case, and ".dll" may be left out.
bool IsKernel32(const WCHAR* name) {
    std::u16string lower;
    // Folds ASCII letters only, independent of the locale.
    for (; *name; ++name) lower += *name >= u'A' && *name <= u'Z' ? WCHAR(*name - u'A' + u'a') : *name;
    return lower == u"kernel32.dll" || lower == u"kernel32";
}

}  // namespace

UINT GetConsoleCP() { return g_InputCodePage; }
UINT GetConsoleOutputCP() { return g_OutputCodePage; }

BOOL SetConsoleCP(UINT codePage) {
    g_InputCodePage = codePage;
    return TRUE;
}

BOOL SetConsoleOutputCP(UINT codePage) {
    g_OutputCodePage = codePage;
    return TRUE;
}

HMODULE LoadLibraryW(const WCHAR* name) {
    if (name && IsKernel32(name)) return Kernel32();
    SetLastError(ERROR_MOD_NOT_FOUND);
    return nullptr;
}

FARPROC GetProcAddress(HMODULE, const char*) {
    SetLastError(ERROR_PROC_NOT_FOUND);
    return nullptr;
}

BOOL FreeLibrary(HMODULE module) {
    if (module == Kernel32()) return TRUE;
    SetLastError(ERROR_INVALID_HANDLE);
    return FALSE;
}

}  // namespace win
