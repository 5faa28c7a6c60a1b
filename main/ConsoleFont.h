// The console font functions, looked up in Kernel32.dll at run time so that
// the program runs where they do not exist. Each returns 0 (failure) when its
// function is not available.
#pragma once
#include "platform/Platform.h"

win::BOOL GetCurrentConsoleFontEx(win::HANDLE console, win::CONSOLE_FONT_INFOEX* font);
win::BOOL SetCurrentConsoleFontEx(win::HANDLE console, win::CONSOLE_FONT_INFOEX* font);
