// Per-thread last errors (Win32-style and Windows Sockets), their mapping from
// errno, and the system message text of a code.
#pragma once
#include "platform/LayerHeader.h"
#include "platform/linux/Types.h"

namespace win {

DWORD GetLastError();
void SetLastError(DWORD code);
int WSAGetLastError();
void WSASetLastError(int code);

// Win32 codes used by the library.
constexpr DWORD ERROR_SUCCESS = 0;
constexpr DWORD ERROR_FILE_NOT_FOUND = 2;
constexpr DWORD ERROR_PATH_NOT_FOUND = 3;
constexpr DWORD ERROR_ACCESS_DENIED = 5;
constexpr DWORD ERROR_INVALID_HANDLE = 6;
constexpr DWORD ERROR_FILE_EXISTS = 80;
constexpr DWORD ERROR_INVALID_PARAMETER = 87;
constexpr DWORD ERROR_ALREADY_EXISTS = 183;
constexpr DWORD ERROR_NOT_OWNER = 288;
constexpr DWORD ERROR_MR_MID_NOT_FOUND = 317;  // FormatMessageW: the code has no text


// System message text (FormatMessageW). The text of a code is the C library's
// text of the errno with that meaning; a code with no such errno has none.
constexpr DWORD FORMAT_MESSAGE_ALLOCATE_BUFFER = 0x100;
constexpr DWORD FORMAT_MESSAGE_IGNORE_INSERTS = 0x200;
constexpr DWORD FORMAT_MESSAGE_FROM_SYSTEM = 0x1000;
using HLOCAL = void*;
// With FORMAT_MESSAGE_ALLOCATE_BUFFER, `buffer` is really a WCHAR** that
// receives a LocalAlloc'd text, freed with LocalFree. Returns the text's
// length in units without the terminator, 0 when there is no text.
DWORD FormatMessageW(DWORD flags, const void* source, DWORD messageId, DWORD languageId, WCHAR* buffer,
                     DWORD size, void* arguments);
HLOCAL LocalFree(HLOCAL memory);

}  // namespace win

// The Linux layer's own: Win32 codes that the Windows build does not bring
// into namespace win, and the mapping from errno.
namespace linuxlayer {

using win::DWORD;

constexpr DWORD ERROR_INVALID_FUNCTION = 1;
constexpr DWORD ERROR_TOO_MANY_OPEN_FILES = 4;
constexpr DWORD ERROR_NOT_ENOUGH_MEMORY = 8;
constexpr DWORD ERROR_WRITE_PROTECT = 19;
constexpr DWORD ERROR_GEN_FAILURE = 31;  // also the code of an errno without a Win32 meaning
constexpr DWORD ERROR_SHARING_VIOLATION = 32;
constexpr DWORD ERROR_HANDLE_EOF = 38;
constexpr DWORD ERROR_BROKEN_PIPE = 109;
constexpr DWORD ERROR_DISK_FULL = 112;
constexpr DWORD ERROR_NEGATIVE_SEEK = 131;
constexpr DWORD ERROR_DIR_NOT_EMPTY = 145;
constexpr DWORD ERROR_BUSY = 170;
constexpr DWORD ERROR_FILENAME_EXCED_RANGE = 206;
constexpr DWORD ERROR_PROC_NOT_FOUND = 127;
constexpr DWORD ERROR_MOD_NOT_FOUND = 126;
constexpr DWORD ERROR_DIRECTORY = 267;
constexpr DWORD ERROR_NO_SYSTEM_RESOURCES = 1450;

// Codes with the same meaning as an errno value.
DWORD Win32ErrorFromErrno(int err);
int WsaErrorFromErrno(int err);

}  // namespace linuxlayer
