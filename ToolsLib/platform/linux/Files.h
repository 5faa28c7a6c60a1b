// Files and the standard handles. A file handle is an object of the layer
// over a file descriptor; CloseHandle closes it. Sharing modes and overlapped
// input and output have no counterpart here: they are accepted, and every
// call completes before it returns.
#pragma once
#include "platform/LayerHeader.h"

#include <cstdio>

#include "platform/linux/Types.h"

namespace win {

constexpr DWORD GENERIC_READ = 0x80000000;
constexpr DWORD GENERIC_WRITE = 0x40000000;

constexpr DWORD FILE_SHARE_READ = 0x1;
constexpr DWORD FILE_SHARE_WRITE = 0x2;

constexpr DWORD CREATE_NEW = 1;
constexpr DWORD CREATE_ALWAYS = 2;
constexpr DWORD OPEN_EXISTING = 3;
constexpr DWORD OPEN_ALWAYS = 4;

constexpr DWORD FILE_ATTRIBUTE_DIRECTORY = 0x10;
constexpr DWORD FILE_ATTRIBUTE_NORMAL = 0x80;
constexpr DWORD FILE_FLAG_OVERLAPPED = 0x40000000;
constexpr DWORD INVALID_FILE_ATTRIBUTES = 0xFFFFFFFF;

constexpr DWORD FILE_BEGIN = 0;
constexpr DWORD FILE_CURRENT = 1;
constexpr DWORD FILE_END = 2;

constexpr DWORD STD_INPUT_HANDLE = DWORD(-10);
constexpr DWORD STD_OUTPUT_HANDLE = DWORD(-11);
constexpr DWORD STD_ERROR_HANDLE = DWORD(-12);

// INVALID_HANDLE_VALUE on failure; a directory cannot be opened, for reading
// or for writing (ERROR_ACCESS_DENIED).
HANDLE CreateFileW(const WCHAR* name, DWORD access, DWORD share, void* security, DWORD disposition, DWORD flags,
                   HANDLE templateFile);
// `overlapped` must be null. ReadFile reports 0 bytes at the end of the file.
BOOL ReadFile(HANDLE file, void* buffer, DWORD count, DWORD* done, void* overlapped);
// Writes every byte unless an error stops it; concurrent writes to one handle
// do not interleave.
BOOL WriteFile(HANDLE file, const void* buffer, DWORD count, DWORD* done, void* overlapped);
BOOL SetFilePointerEx(HANDLE file, LARGE_INTEGER distance, LARGE_INTEGER* position, DWORD method);
BOOL SetEndOfFile(HANDLE file);  // ends the file at the current position

// FILE_ATTRIBUTE_DIRECTORY or FILE_ATTRIBUTE_NORMAL; INVALID_FILE_ATTRIBUTES
// when the path does not exist.
DWORD GetFileAttributesW(const WCHAR* name);
// ERROR_ALREADY_EXISTS when the path exists.
BOOL CreateDirectoryW(const WCHAR* name, void* security);

// The run-time's stream open: null with errno EACCES for a directory, as
// the Windows run-time refuses one whatever the mode. The stream is buffered
// in blocks of 64 KB; fclose closes it. A stream read from what is not a
// regular file (a pipe, a FIFO, a device) never waits long: a read that finds
// nothing within a few milliseconds comes back short with the stream in error
// and errno EAGAIN (clearerr, and read again later); its end is the end of
// file.
std::FILE* fopen(const char* name, const char* mode);
int fclose(std::FILE* file);

// Makes the run-time's standard output write its bytes unchanged: here it
// always does, as no stream translates line ends.
inline void BinaryStdout() {}

// The process's standard handle; null (ERROR_INVALID_HANDLE) when the stream
// is not open.
HANDLE GetStdHandle(DWORD which);

}  // namespace win
