// The console for the length of a run: UTF-8 code pages for input and output
// and the Consolas font, put back as they were by Restore().
#pragma once
#include "platform/Platform.h"
#include "text/ZunString.h"

class CZunUtf8Console {
public:
    CZunUtf8Console();
    ~CZunUtf8Console() { Restore(); }
    CZunUtf8Console(const CZunUtf8Console&) = delete;
    CZunUtf8Console& operator=(const CZunUtf8Console&) = delete;

    // Puts back the font and the code pages found at construction; the
    // first call does it, later ones do nothing.
    void Restore();

private:
    bool m_bRestore;
    CZunString m_FaceName;  // UTF-16 bytes of the saved font's face name; empty when none was saved
    win::CONSOLE_FONT_INFOEX m_SavedFont;
};

// Puts back the code pages that the console found, once (a later call, or the
// console's own restore, does nothing): for an end of the run that skips the
// destructors.
void RestoreConsoleCodePages();
