// What the fuzz targets share: a property check that stops the run with a
// crash report, and the input read as a zero-terminated text.
#pragma once
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>

inline void Check(bool holds, const char* property) {
    if (holds) return;
    std::fprintf(stderr, "property broken: %s\n", property);
    std::abort();
}

// The input as the library's callers see it: a C string ending at the first
// zero byte. The bytes after that zero stay in the string for targets that
// read a second field there.
inline std::string InputText(const std::uint8_t* data, std::size_t size) {
    return std::string(reinterpret_cast<const char*>(data), size);
}

// The field after the first zero byte of `input` (empty when there is none).
inline const char* SecondField(const std::string& input) {
    std::size_t zero = input.find('\0');
    return zero == std::string::npos ? input.c_str() + input.size() : input.c_str() + zero + 1;
}
