// Windows: the system's own calls, types and records, brought into namespace
// win so that the library reads the same on every platform. The system's
// constants are macros; their values are captured and the macros removed, so
// that win::NAME names the same value as NAME does in the system headers.
#pragma once
#include "platform/LayerHeader.h"

// Order matters: Windows Sockets 2 before windows.h, which would otherwise
// bring in the first version's constants.
#include <winsock2.h>
#include <ws2tcpip.h>
#include <windows.h>
#include <conio.h>
#include <fcntl.h>
#include <io.h>
#include <process.h>

#include <cstdint>
#include <cstdio>

#include "platform/WsaErrorList.h"

// The error-code list that the Linux backend and the error texts read holds
// the system's values.
#define ZUN_CHECK(name, value, space) static_assert(name == value, #name);
ZUN_WSA_ERRORS(ZUN_CHECK)
#undef ZUN_CHECK

// The constants the library names, each with the type it is used as.
#define ZUN_WIN_CONSTANTS(X)                                                                               \
    X(BOOL, TRUE) X(BOOL, FALSE)                                                                           \
    X(DWORD, INFINITE) X(DWORD, WAIT_OBJECT_0) X(DWORD, WAIT_ABANDONED) X(DWORD, WAIT_TIMEOUT)             \
    X(DWORD, WAIT_FAILED) X(DWORD, STILL_ACTIVE) X(DWORD, MAXIMUM_WAIT_OBJECTS)                            \
    X(DWORD, ERROR_SUCCESS) X(DWORD, ERROR_FILE_NOT_FOUND) X(DWORD, ERROR_PATH_NOT_FOUND)                  \
    X(DWORD, ERROR_ACCESS_DENIED) X(DWORD, ERROR_INVALID_HANDLE) X(DWORD, ERROR_INVALID_PARAMETER)         \
    X(DWORD, ERROR_FILE_EXISTS) X(DWORD, ERROR_ALREADY_EXISTS) X(DWORD, ERROR_NOT_OWNER)                   \
    X(DWORD, ERROR_INSUFFICIENT_BUFFER) X(DWORD, ERROR_MR_MID_NOT_FOUND)                                   \
    X(DWORD, FORMAT_MESSAGE_ALLOCATE_BUFFER) X(DWORD, FORMAT_MESSAGE_IGNORE_INSERTS)                       \
    X(DWORD, FORMAT_MESSAGE_FROM_SYSTEM)                                                                   \
    X(DWORD, GENERIC_READ) X(DWORD, GENERIC_WRITE) X(DWORD, FILE_SHARE_READ) X(DWORD, FILE_SHARE_WRITE)    \
    X(DWORD, CREATE_NEW) X(DWORD, CREATE_ALWAYS) X(DWORD, OPEN_EXISTING) X(DWORD, OPEN_ALWAYS)             \
    X(DWORD, FILE_ATTRIBUTE_DIRECTORY) X(DWORD, FILE_ATTRIBUTE_NORMAL) X(DWORD, FILE_FLAG_OVERLAPPED)      \
    X(DWORD, INVALID_FILE_ATTRIBUTES) X(DWORD, FILE_BEGIN) X(DWORD, FILE_CURRENT) X(DWORD, FILE_END)       \
    X(DWORD, STD_INPUT_HANDLE) X(DWORD, STD_OUTPUT_HANDLE) X(DWORD, STD_ERROR_HANDLE)                      \
    X(DWORD, CTRL_C_EVENT) X(DWORD, CTRL_BREAK_EVENT) X(DWORD, CTRL_CLOSE_EVENT)                           \
    X(DWORD, CTRL_SHUTDOWN_EVENT)                                                                          \
    X(UINT, CP_ACP) X(UINT, CP_OEMCP) X(UINT, CP_UTF8) X(int, LF_FACESIZE)                                 \
    X(SOCKET, INVALID_SOCKET) X(int, SOCKET_ERROR)                                                         \
    X(int, AF_INET) X(int, AF_INET6) X(int, SOCK_STREAM) X(int, SOCK_DGRAM)                                \
    X(int, IPPROTO_IP) X(int, IPPROTO_TCP) X(int, IPPROTO_UDP)                                             \
    X(int, SOL_SOCKET) X(int, SO_KEEPALIVE) X(int, TCP_NODELAY)                                            \
    X(int, IP_MULTICAST_IF) X(int, IP_MULTICAST_TTL) X(int, IP_ADD_MEMBERSHIP) X(int, MSG_PEEK)            \
    X(ULONG, INADDR_ANY)                                                                                   \
    X(LONG, FD_READ_BIT) X(LONG, FD_WRITE_BIT) X(LONG, FD_CONNECT_BIT) X(LONG, FD_CLOSE_BIT)               \
    X(LONG, FD_MAX_EVENTS) X(LONG, FD_READ) X(LONG, FD_WRITE) X(LONG, FD_CONNECT) X(LONG, FD_CLOSE)        \
    X(int, WSAEWOULDBLOCK) X(int, WSAEALREADY) X(int, WSAEISCONN) X(int, WSAEMSGSIZE)                      \
    X(int, WSAEADDRINUSE) X(int, WSAEADDRNOTAVAIL) X(int, WSAECONNREFUSED) X(int, WSAECONNRESET)           \
    X(int, WSAECONNABORTED) X(int, WSAENETUNREACH) X(int, WSAETIMEDOUT) X(int, WSAENOTSOCK)                \
    X(int, WSAEINVAL) X(int, WSAEAFNOSUPPORT) X(int, WSAENOTCONN) X(int, WSAEFAULT)                        \
    X(int, WSAHOST_NOT_FOUND) X(DWORD, SIO_ADDRESS_LIST_QUERY)

namespace win::system {
#define ZUN_CAPTURE(type, name) constexpr type name##_value = name;
ZUN_WIN_CONSTANTS(ZUN_CAPTURE)
#undef ZUN_CAPTURE
}  // namespace win::system

#undef TRUE
#undef FALSE
#undef INFINITE
#undef WAIT_OBJECT_0
#undef WAIT_ABANDONED
#undef WAIT_TIMEOUT
#undef WAIT_FAILED
#undef STILL_ACTIVE
#undef MAXIMUM_WAIT_OBJECTS
#undef ERROR_SUCCESS
#undef ERROR_FILE_NOT_FOUND
#undef ERROR_PATH_NOT_FOUND
#undef ERROR_ACCESS_DENIED
#undef ERROR_INVALID_HANDLE
#undef ERROR_INVALID_PARAMETER
#undef ERROR_FILE_EXISTS
#undef ERROR_ALREADY_EXISTS
#undef ERROR_NOT_OWNER
#undef ERROR_INSUFFICIENT_BUFFER
#undef ERROR_MR_MID_NOT_FOUND
#undef FORMAT_MESSAGE_ALLOCATE_BUFFER
#undef FORMAT_MESSAGE_IGNORE_INSERTS
#undef FORMAT_MESSAGE_FROM_SYSTEM
#undef GENERIC_READ
#undef GENERIC_WRITE
#undef FILE_SHARE_READ
#undef FILE_SHARE_WRITE
#undef CREATE_NEW
#undef CREATE_ALWAYS
#undef OPEN_EXISTING
#undef OPEN_ALWAYS
#undef FILE_ATTRIBUTE_DIRECTORY
#undef FILE_ATTRIBUTE_NORMAL
#undef FILE_FLAG_OVERLAPPED
#undef INVALID_FILE_ATTRIBUTES
#undef FILE_BEGIN
#undef FILE_CURRENT
#undef FILE_END
#undef STD_INPUT_HANDLE
#undef STD_OUTPUT_HANDLE
#undef STD_ERROR_HANDLE
#undef CTRL_C_EVENT
#undef CTRL_BREAK_EVENT
#undef CTRL_CLOSE_EVENT
#undef CTRL_SHUTDOWN_EVENT
#undef CP_ACP
#undef CP_OEMCP
#undef CP_UTF8
#undef LF_FACESIZE
#undef INVALID_SOCKET
#undef SOCKET_ERROR
#undef AF_INET
#undef AF_INET6
#undef SOCK_STREAM
#undef SOCK_DGRAM
#undef IPPROTO_IP
#undef IPPROTO_TCP
#undef IPPROTO_UDP
#undef SOL_SOCKET
#undef SO_KEEPALIVE
#undef TCP_NODELAY
#undef IP_MULTICAST_IF
#undef IP_MULTICAST_TTL
#undef IP_ADD_MEMBERSHIP
#undef MSG_PEEK
#undef INADDR_ANY
#undef FD_READ_BIT
#undef FD_WRITE_BIT
#undef FD_CONNECT_BIT
#undef FD_CLOSE_BIT
#undef FD_MAX_EVENTS
#undef FD_READ
#undef FD_WRITE
#undef FD_CONNECT
#undef FD_CLOSE
#undef WSAEWOULDBLOCK
#undef WSAEALREADY
#undef WSAEISCONN
#undef WSAEMSGSIZE
#undef WSAEADDRINUSE
#undef WSAEADDRNOTAVAIL
#undef WSAECONNREFUSED
#undef WSAECONNRESET
#undef WSAECONNABORTED
#undef WSAENETUNREACH
#undef WSAETIMEDOUT
#undef WSAENOTSOCK
#undef WSAEINVAL
#undef WSAEAFNOSUPPORT
#undef WSAENOTCONN
#undef SIO_ADDRESS_LIST_QUERY
#undef WSAEFAULT
#undef WSAHOST_NOT_FOUND
#undef MAKEWORD
#undef INVALID_HANDLE_VALUE
#undef ReadTimeStampCounter

namespace win {

#define ZUN_DEFINE(type, name) constexpr type name = system::name##_value;
ZUN_WIN_CONSTANTS(ZUN_DEFINE)
#undef ZUN_DEFINE
#undef ZUN_WIN_CONSTANTS

inline HANDLE const INVALID_HANDLE_VALUE = reinterpret_cast<HANDLE>(~std::uintptr_t(0));
constexpr WORD MAKEWORD(BYTE low, BYTE high) { return WORD(low | high << 8); }

// Types and records.
using ::BOOL;
using ::BYTE;
using ::COORD;
using ::CONSOLE_FONT_INFOEX;
using ::DWORD;
using ::FARPROC;
using ::FILETIME;
using ::HANDLE;
using ::HLOCAL;
using ::HMODULE;
using ::LARGE_INTEGER;
using ::LONG;
using ::LONGLONG;
using ::PHANDLER_ROUTINE;
using ::SHORT;
using ::SOCKET;
using ::SOCKET_ADDRESS;
using ::SOCKET_ADDRESS_LIST;
using ::UINT;
using ::ULONG;
using ::ULONGLONG;
using ::USHORT;
using ::WCHAR;
using ::WORD;
using ::WSADATA;
using ::WSAEVENT;
using ::WSANETWORKEVENTS;
using ::hostent;
using ::in6_addr;
using ::in_addr;
using ::ip_mreq;
using ::sockaddr;
using ::sockaddr_in;
using ::sockaddr_in6;

// Kernel objects, threads, clocks.
using ::CloseHandle;
using ::CreateEventW;
using ::CreateMutexW;
using ::GetCurrentThreadId;
using ::GetExitCodeThread;
using ::GetSystemTimeAsFileTime;
using ::GetTickCount;
using ::QueryPerformanceCounter;
using ::QueryPerformanceFrequency;
using ::ReleaseMutex;
using ::ResetEvent;
using ::SetEvent;
using ::Sleep;
using ::WaitForMultipleObjects;
using ::WaitForSingleObject;
using ::_beginthreadex;

// Errors and their texts.
using ::FormatMessageW;
using ::GetLastError;
using ::LocalFree;
using ::SetLastError;
using ::WSAGetLastError;
using ::WSASetLastError;

// Files, the console, the keyboard, modules.
using ::CharToOemA;
using ::CreateDirectoryW;
using ::CreateFileW;
using ::FreeLibrary;
using ::GetConsoleCP;
using ::GetConsoleOutputCP;
using ::GetFileAttributesW;
using ::GetProcAddress;
using ::GetStdHandle;
using ::LoadLibraryW;
using ::ReadFile;
using ::SetConsoleCP;
using ::SetConsoleCtrlHandler;
using ::SetConsoleOutputCP;
using ::SetEndOfFile;
using ::SetFilePointerEx;
using ::WideCharToMultiByte;
using ::WriteFile;
using std::fclose;
using std::fopen;
using ::_getch;
using ::_kbhit;

// Windows Sockets.
using ::WSACleanup;
using ::WSACloseEvent;
using ::WSACreateEvent;
using ::WSAEnumNetworkEvents;
using ::WSAEventSelect;
using ::WSAIoctl;
using ::WSAResetEvent;
using ::WSAStartup;
using ::bind;
using ::closesocket;
using ::connect;
using ::gethostbyname;
using ::getsockname;
using ::htonl;
using ::htons;
using ::ntohl;
using ::ntohs;
using ::recv;
using ::recvfrom;
using ::send;
using ::sendto;
using ::setsockopt;
using ::socket;

// The few helpers that are not system calls.

// The processor's time-stamp counter, read directly.
inline ULONGLONG ReadTimeStampCounter() { return __builtin_ia32_rdtsc(); }

// Names the calling thread in the system's thread names.
void SetCurrentThreadName(const char* name);

// Makes the run-time's standard output write its bytes unchanged, "\n"
// without the "\r" that text mode adds: the same bytes as on every platform.
inline void BinaryStdout() { _setmode(_fileno(stdout), _O_BINARY); }

// The console keyboard keeps its own mode: nothing to take or give back.
inline void PrepareKeyboard() {}
inline void RestoreKeyboard() {}

}  // namespace win
