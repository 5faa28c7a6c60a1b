#include "ConsoleFont.h"

namespace {

using FontFunction = win::BOOL (*)(win::HANDLE, win::BOOL, win::CONSOLE_FONT_INFOEX*);

// One function of Kernel32.dll, looked up once and given back at process exit.
class CBoundFunction {
public:
    // WCHAR is a UTF-16 unit on every platform, whatever its C++ type.
    explicit CBoundFunction(const char* name)
        : m_hModule(win::LoadLibraryW(reinterpret_cast<const win::WCHAR*>(u"Kernel32.dll"))) {
        // Through void (*)(), the type that matches every function type.
        if (m_hModule)
            m_pFunction = reinterpret_cast<FontFunction>(
                reinterpret_cast<void (*)()>(win::GetProcAddress(m_hModule, name)));
    }
    ~CBoundFunction() {
        if (m_hModule) win::FreeLibrary(m_hModule);
    }
    CBoundFunction(const CBoundFunction&) = delete;
    CBoundFunction& operator=(const CBoundFunction&) = delete;

    win::BOOL Call(win::HANDLE console, win::CONSOLE_FONT_INFOEX* font) const {
        return m_pFunction ? m_pFunction(console, win::FALSE, font) : 0;
    }

private:
    win::HMODULE m_hModule;
    FontFunction m_pFunction = nullptr;
};

}  // namespace

win::BOOL GetCurrentConsoleFontEx(win::HANDLE console, win::CONSOLE_FONT_INFOEX* font) {
    static const CBoundFunction function("GetCurrentConsoleFontEx");
    return function.Call(console, font);
}

win::BOOL SetCurrentConsoleFontEx(win::HANDLE console, win::CONSOLE_FONT_INFOEX* font) {
    static const CBoundFunction function("SetCurrentConsoleFontEx");
    return function.Call(console, font);
}
