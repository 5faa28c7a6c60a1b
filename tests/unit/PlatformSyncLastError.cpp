// Per-thread last errors, errno mappings and system message texts.
#include <gtest/gtest.h>

#include <cerrno>
#include <cstring>
#include <string>
#include <thread>

#define ZUN_PLATFORM_INTERNALS  // a test of the layer's internals
#include "platform/linux/NativeNet.h"  // before Platform.h
#include "platform/Platform.h"

using namespace win;
using namespace linuxlayer;  // the layer's own names

namespace {

// FormatMessageW as the error objects call it; the text as UTF-8-free ASCII.
std::string SystemText(DWORD code, DWORD* length = nullptr) {
    // With FORMAT_MESSAGE_ALLOCATE_BUFFER the call takes the address of this pointer, cast to
    // WCHAR*, and stores its own allocation there. It starts null so that a code without a text
    // can be told by the pointer.
    WCHAR* buffer = nullptr;
    const DWORD n =
        FormatMessageW(FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS | FORMAT_MESSAGE_ALLOCATE_BUFFER,
                       nullptr, code, 0x0400, reinterpret_cast<WCHAR*>(&buffer), 0, nullptr);
    // Set before the early return, so a caller gets the length even when there is no text.
    if (length) *length = n;
    std::string text;
    if (buffer == nullptr) return text;
    // Narrows each unit to one char, which keeps the text intact only while it is ASCII. The check
    // that follows shows that the returned length leaves out the terminating null.
    for (DWORD i = 0; buffer[i] != 0; ++i) text += char(buffer[i]);
    EXPECT_EQ(text.size(), n);
    LocalFree(buffer);
    return text;
}

// The second thread reads both values before it sets its own, so it shows what a new thread starts
// with; the first thread then checks that its values survived the other's writes.
TEST(PlatformSyncLastError, LastErrorsArePerThread) {
    SetLastError(ERROR_ACCESS_DENIED);
    WSASetLastError(WSAECONNRESET);
    // Starts at 1 so that the 0 expected later must have come from the thread.
    DWORD otherWin32 = 1;
    int otherWsa = 1;
    std::thread other([&] {
        otherWin32 = GetLastError();
        otherWsa = WSAGetLastError();
        SetLastError(ERROR_BUSY);
        WSASetLastError(WSAEWOULDBLOCK);
    });
    // The thread writes both variables by reference, so they may be read only after the join.
    other.join();
    EXPECT_EQ(otherWin32, 0u);
    EXPECT_EQ(otherWsa, 0);
    EXPECT_EQ(GetLastError(), ERROR_ACCESS_DENIED);
    EXPECT_EQ(WSAGetLastError(), WSAECONNRESET);
    // The two are separate values.
    SetLastError(ERROR_FILE_NOT_FOUND);
    EXPECT_EQ(WSAGetLastError(), WSAECONNRESET);
}

// The mapping is many to one: EPIPE and ECONNRESET both give WSAECONNRESET. The last row stands
// for an errno outside the table, which gets the fallback WSASYSCALLFAILURE.
TEST(PlatformSyncLastError, ErrnoMapsToTheSocketCodeOfTheSameMeaning) {
    const struct {
        int err;
        int code;
    } cases[] = {
        {0, 0},
        {EWOULDBLOCK, WSAEWOULDBLOCK},
        {EINPROGRESS, WSAEINPROGRESS},
        {EALREADY, WSAEALREADY},
        {EMSGSIZE, WSAEMSGSIZE},
        {EADDRINUSE, WSAEADDRINUSE},
        {EADDRNOTAVAIL, WSAEADDRNOTAVAIL},
        {ENETUNREACH, WSAENETUNREACH},
        {ECONNABORTED, WSAECONNABORTED},
        {ECONNRESET, WSAECONNRESET},
        {EPIPE, WSAECONNRESET},
        {EISCONN, WSAEISCONN},
        {ENOTCONN, WSAENOTCONN},
        {ETIMEDOUT, WSAETIMEDOUT},
        {ECONNREFUSED, WSAECONNREFUSED},
        {EHOSTUNREACH, WSAEHOSTUNREACH},
        {EAFNOSUPPORT, WSAEAFNOSUPPORT},
        {ENOTSOCK, WSAENOTSOCK},
        {EINVAL, WSAEINVAL},
        {ENOBUFS, WSAENOBUFS},
        {EXDEV, WSASYSCALLFAILURE},  // no socket meaning
    };
    for (const auto& c : cases) EXPECT_EQ(WsaErrorFromErrno(c.err), c.code) << c.err;
}

// Differs from the socket mapping for the same errno: EPIPE becomes ERROR_BROKEN_PIPE here, not a
// reset, and the fallback for EXDEV is ERROR_GEN_FAILURE.
TEST(PlatformSyncLastError, ErrnoMapsToTheWin32CodeOfTheSameMeaning) {
    const struct {
        int err;
        DWORD code;
    } cases[] = {
        {0, ERROR_SUCCESS},
        {ENOENT, ERROR_FILE_NOT_FOUND},
        {ENOTDIR, ERROR_PATH_NOT_FOUND},
        {EACCES, ERROR_ACCESS_DENIED},
        {EMFILE, ERROR_TOO_MANY_OPEN_FILES},
        {EBADF, ERROR_INVALID_HANDLE},
        {EEXIST, ERROR_FILE_EXISTS},
        {EINVAL, ERROR_INVALID_PARAMETER},
        {ENOSPC, ERROR_DISK_FULL},
        {EPIPE, ERROR_BROKEN_PIPE},
        {ENAMETOOLONG, ERROR_FILENAME_EXCED_RANGE},
        {EXDEV, ERROR_GEN_FAILURE},  // no Win32 meaning
    };
    for (const auto& c : cases) EXPECT_EQ(Win32ErrorFromErrno(c.err), c.code) << c.err;
}

// Goes the other way, from code to errno text, and does not simply undo the mappings above:
// ERROR_GEN_FAILURE reads as EIO, though EXDEV maps to it, and WSAECONNRESET reads as ECONNRESET,
// never EPIPE. WSAEACCES and ERROR_ACCESS_DENIED share the text of EACCES.
TEST(PlatformSyncLastError, TextOfACodeIsTheTextOfItsErrno) {
    const struct {
        DWORD code;
        int err;
    } cases[] = {
        {DWORD(WSAECONNREFUSED), ECONNREFUSED},
        {DWORD(WSAEWOULDBLOCK), EWOULDBLOCK},
        {DWORD(WSAEADDRINUSE), EADDRINUSE},
        {DWORD(WSAECONNRESET), ECONNRESET},
        {DWORD(WSAENOBUFS), ENOBUFS},
        {DWORD(WSAEACCES), EACCES},
        {ERROR_FILE_NOT_FOUND, ENOENT},
        {ERROR_ACCESS_DENIED, EACCES},
        {ERROR_BROKEN_PIPE, EPIPE},
        {ERROR_GEN_FAILURE, EIO},
    };
    for (const auto& c : cases) {
        DWORD length = 0;
        // Also fills length, which the next check needs, so this call has to come first.
        EXPECT_EQ(SystemText(c.code, &length), std::strerror(c.err)) << c.code;
        EXPECT_EQ(length, std::strlen(std::strerror(c.err)));
    }
    // Name lookup failures have no errno of their own; their texts come from gai_strerror.
    EXPECT_EQ(SystemText(DWORD(WSAHOST_NOT_FOUND)), gai_strerror(EAI_NONAME));
    EXPECT_EQ(SystemText(DWORD(WSATRY_AGAIN)), gai_strerror(EAI_AGAIN));
}

// WSASYSCALLFAILURE is among these codes, so an errno that falls back to it ends up without a
// text, while the Win32 fallback ERROR_GEN_FAILURE has one.
TEST(PlatformSyncLastError, CodeWithoutErrnoHasNoText) {
    for (DWORD code : {DWORD(WSA_QOS_BAD_STYLE), DWORD(WSASYSCALLFAILURE), DWORD(9999), DWORD(123456)}) {
        WCHAR* buffer = nullptr;
        // Calls FormatMessageW directly because SystemText returns an empty string both for a null
        // buffer and for an empty text. Here the result must be 0 and the pointer must stay null,
        // which leaves nothing to free.
        EXPECT_EQ(FormatMessageW(FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_ALLOCATE_BUFFER, nullptr, code, 0,
                                 reinterpret_cast<WCHAR*>(&buffer), 0, nullptr),
                  0u)
            << code;
        EXPECT_EQ(buffer, nullptr);
    }
}

}  // namespace
