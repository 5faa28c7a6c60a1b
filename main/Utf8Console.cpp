#include "Utf8Console.h"

#include <cstring>
#include <mutex>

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

// A console that has no font of its own to report (wine's console on a Unix
// terminal) answers with an empty face and a size of 0 x 0: there is then
// nothing to change or to put back.
bool DescribesFont(const win::CONSOLE_FONT_INFOEX& font) {
    return font.FaceName[0] != 0 && font.dwFontSize.Y > 0;
}

// The code pages found by the live console: process-wide, as the console is,
// so that an end that skips the destructors can put them back too.
struct SSavedCodePages {
    std::mutex lock;
    bool saved = false;  // under lock
    win::UINT input = 0;
    win::UINT output = 0;
};

SSavedCodePages& SavedCodePages() {
    static SSavedCodePages pages;
    return pages;
}

}  // namespace

void RestoreConsoleCodePages() {
    SSavedCodePages& pages = SavedCodePages();
    std::lock_guard<std::mutex> guard(pages.lock);
    if (!pages.saved) return;
    pages.saved = false;
    win::SetConsoleOutputCP(pages.output);
    win::SetConsoleCP(pages.input);
}

CZunUtf8Console::CZunUtf8Console() : m_bRestore(true), m_SavedFont() {
    {
        SSavedCodePages& pages = SavedCodePages();
        std::lock_guard<std::mutex> guard(pages.lock);
        pages.saved = true;
        pages.input = win::GetConsoleCP();
        pages.output = win::GetConsoleOutputCP();
    }
    win::SetConsoleOutputCP(kUtf8CodePage);
    win::SetConsoleCP(kUtf8CodePage);
    win::HANDLE console = win::GetStdHandle(win::STD_OUTPUT_HANDLE);
    m_SavedFont.cbSize = kFontRecordSize;
    if (!GetCurrentConsoleFontEx(console, &m_SavedFont) || !DescribesFont(m_SavedFont)) return;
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
        RestoreConsoleCodePages();
    }
    m_FaceName = CZunString();
}
