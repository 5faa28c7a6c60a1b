// Basic types of the platform layer: the fixed-width Windows types the library
// is written against, and the handle type of the layer's objects.
#pragma once
#include "platform/LayerHeader.h"
#include <cstdint>

// What a handle points to: the Linux layer's own (platform/linux/Object.h).
namespace linuxlayer {
struct Object;
}  // namespace linuxlayer

namespace win {

using BYTE = std::uint8_t;
using WORD = std::uint16_t;
using DWORD = std::uint32_t;
using LONG = std::int32_t;
using ULONG = std::uint32_t;
using UINT = unsigned int;
using BOOL = int;
using LONGLONG = std::int64_t;
using ULONGLONG = std::uint64_t;
using WCHAR = char16_t;  // one UTF-16 unit

constexpr BOOL TRUE = 1;
constexpr BOOL FALSE = 0;

// Every handle is a pointer to an object of the layer (events, mutexes,
// threads, files, modules). The object types are private to the layer.
using HANDLE = linuxlayer::Object*;
inline HANDLE const INVALID_HANDLE_VALUE = reinterpret_cast<HANDLE>(~std::uintptr_t(0));

struct LARGE_INTEGER {
    LONGLONG QuadPart;
};

struct FILETIME {
    DWORD dwLowDateTime;
    DWORD dwHighDateTime;
};

}  // namespace win
