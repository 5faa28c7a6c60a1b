#include "Utf8Console.h"

#include <cstring>

#include "ConsoleFont.h"
#include "PrintStdout.h"

namespace {

constexpr win::UINT kUtf8CodePage = 65001;
constexpr win::ULONG kFontRecordSize = sizeof(win::CONSOLE_FONT_INFOEX);

int FaceNameUnits(const win::WCHAR* name) {
    int units = 0;
    while (units < win::LF_FACESIZE && name[units]) ++units;
    return units;
}

}  // namespace

CZunUtf8Console::CZunUtf8Console()
    : m_bRestore(true), m_InputCP(win::GetConsoleCP()), m_OutputCP(win::GetConsoleOutputCP()), m_SavedFont() {
    win::SetConsoleOutputCP(kUtf8CodePage);
    win::SetConsoleCP(kUtf8CodePage);
    win::HANDLE console = win::GetStdHandle(win::STD_OUTPUT_HANDLE);
    m_SavedFont.cbSize = kFontRecordSize;
    if (!GetCurrentConsoleFontEx(console, &m_SavedFont)) return;
    win::CONSOLE_FONT_INFOEX font = m_SavedFont;
    font.nFont = 0;
    font.dwFontSize = {8, 16};
    font.FontFamily = 0;
    font.FontWeight = 0;
    const char16_t consolas[] = u"Consolas";
    std::memset(font.FaceName, 0, sizeof font.FaceName);
    std::memcpy(font.FaceName, consolas, sizeof consolas);
    m_FaceName = CZunString(m_SavedFont.FaceName, 2 * FaceNameUnits(m_SavedFont.FaceName));
    if (!SetCurrentConsoleFontEx(console, &font)) PrintStdout("Error set font\n");
}

void CZunUtf8Console::Restore() {
    if (m_bRestore) {
        m_bRestore = false;
        if (m_FaceName.GetLength() &&
            !SetCurrentConsoleFontEx(win::GetStdHandle(win::STD_OUTPUT_HANDLE), &m_SavedFont))
            PrintStdout("\nError restore font\n");
        win::SetConsoleOutputCP(m_OutputCP);
        win::SetConsoleCP(m_InputCP);
    }
    m_FaceName = CZunString();
}
