// Errors that carry the run-time library's errno or the Win32 last error.
#pragma once
#include "errors/XTOOError.h"
#include "platform/Platform.h"

// The current errno: its text, "errno = <n>" when it has none, "" for 0.
class XTOOErrno : public XTOOError {
public:
    XTOOErrno();
};

// The current Win32 last error: "Error code=<n> (<system text>)", or no text
// at all (GetText() null) for code 0.
class XTOOLastError : public XTOOError {
public:
    XTOOLastError();

protected:
    explicit XTOOLastError(win::DWORD code);
    // Replaces this error by that of `code`, with `text` and a blank in front
    // of its text.
    void SetError(win::DWORD code, const char* text);
    // Replaces an error that has a code or a text by an empty one.
    void ResetError();
};
