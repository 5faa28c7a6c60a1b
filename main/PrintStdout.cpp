/*
 * Writes messages straight to the standard output handle, which is looked up on first use and then
 * shared by all threads through an atomic; PrintStdout formats into a string and leaves the single
 * WriteFile call to WriteStdout.
 */
#include "PrintStdout.h"

#include <atomic>
#include <cstdarg>
#include <cstdio>

#include "files/ZunFile.h"
#include "platform/Platform.h"
#include "text/Format.h"

namespace {

// Kept for the rest of the process once found.
std::atomic<win::HANDLE> g_hStdout{nullptr};

win::HANDLE StdoutHandle() {
    win::HANDLE handle = g_hStdout.load();
    if (handle) return handle;
    handle = CZunFile("stdout", "W").DetachHandle();
    // A failed lookup is not stored, so the next write tries again.
    if (handle) g_hStdout.store(handle);
    return handle;
}

}  // namespace

int PrintStdout(const char* format, ...) {
    CZunString text;
    va_list args;
    va_start(args, format);
    FormatV(text, format, args);
    va_end(args);
    return WriteStdout(text.GetBuffer(), text.GetLength());
}

int WriteStdout(const char* text, int length) {
    win::HANDLE handle = StdoutHandle();
    if (!handle) return 0;
    win::DWORD written = 0;
    win::WriteFile(handle, text, win::DWORD(length), &written, nullptr);
    return int(written);
}

void UnbufferStdout() {
    win::BinaryStdout();
    std::setvbuf(stdout, nullptr, _IONBF, 0);
}
