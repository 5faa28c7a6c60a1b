#include "platform/Platform.h"

#include <string>

// Thread descriptions (Windows 10): declared here because the compiler's
// headers do not have it yet; its import library does.
extern "C" __declspec(dllimport) HRESULT WINAPI SetThreadDescription(HANDLE thread, PCWSTR description);

namespace win {

void SetCurrentThreadName(const char* name) {
    // Thread names are ASCII in this program: one unit per byte.
    std::wstring wide(name, name + std::char_traits<char>::length(name));
    ::SetThreadDescription(::GetCurrentThread(), wide.c_str());
}

}  // namespace win
