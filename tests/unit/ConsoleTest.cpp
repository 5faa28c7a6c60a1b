// The run's console: code pages switched to UTF-8 and put back, and the font
// functions, which this platform does not have.
#include <gtest/gtest.h>

#include "ConsoleFont.h"
#include "StdoutCapture.h"
#include "Utf8Console.h"
#include "platform/Platform.h"

namespace {

TEST(Console, CodePagesAreUtf8ForTheRunAndRestoredOnce) {
    // Two different values, neither of them UTF-8, so that a restore that mixed up input and
    // output would be noticed.
    win::SetConsoleCP(437);
    win::SetConsoleOutputCP(850);
    {
        CZunUtf8Console console;
        EXPECT_EQ(win::GetConsoleCP(), 65001u);
        EXPECT_EQ(win::GetConsoleOutputCP(), 65001u);
        console.Restore();
        EXPECT_EQ(win::GetConsoleCP(), 437u);
        EXPECT_EQ(win::GetConsoleOutputCP(), 850u);
        win::SetConsoleCP(1252);  // a later change survives the destructor
    }
    // Had the destructor restored a second time, this would be 437 again.
    EXPECT_EQ(win::GetConsoleCP(), 1252u);
    EXPECT_EQ(win::GetConsoleOutputCP(), 850u);
}

TEST(Console, WithoutFontFunctionsNothingIsPrinted) {
    // The capture must begin before the console object is made, so that it covers both its
    // constructor and its destructor.
    StdoutCapture capture;
    { CZunUtf8Console console; }
    EXPECT_EQ(capture.Finish(), "");
}

TEST(ConsoleFont, FunctionsAreLookedUpAndNotFound) {
    win::CONSOLE_FONT_INFOEX font{};
    // The structure carries its own size, which the Windows function of this name requires; here
    // the call returns 0 because the function is not found.
    font.cbSize = sizeof font;
    win::HANDLE out = win::GetStdHandle(win::STD_OUTPUT_HANDLE);
    EXPECT_EQ(GetCurrentConsoleFontEx(out, &font), 0);
    EXPECT_EQ(SetCurrentConsoleFontEx(out, &font), 0);
}

// The name is matched without regard to case and the ".dll" may be left out, but a cut-off ending
// such as "kernel32.dl" or an empty name is not found. A known module still gives null for the
// function asked for.
TEST(ConsoleModules, OnlyKernel32IsKnownAndExportsNothing) {
    struct Case {
        const char16_t* name;
        bool found;
    };
    const Case cases[] = {{u"Kernel32.dll", true}, {u"KERNEL32.DLL", true}, {u"kernel32", true},
                          {u"User32.dll", false},  {u"kernel32.dl", false}, {u"", false}};
    for (const Case& c : cases) {
        win::HMODULE module = win::LoadLibraryW(c.name);
        EXPECT_EQ(module != nullptr, c.found);
        if (!module) {
            EXPECT_EQ(win::GetLastError(), linuxlayer::ERROR_MOD_NOT_FOUND);
            // The remaining checks need a module handle.
            continue;
        }
        EXPECT_EQ(win::GetProcAddress(module, "GetCurrentConsoleFontEx"), nullptr);
        EXPECT_EQ(win::GetLastError(), linuxlayer::ERROR_PROC_NOT_FOUND);
        EXPECT_TRUE(win::FreeLibrary(module));
    }
}

}  // namespace
