/*
 * Converts UTF-8 paths to the UTF-16 form of the system calls and builds attribute queries, an
 * existence test and directory creation on it. MakeDirs recurses towards the root until a
 * directory exists or can be made, then makes the children on the way back.
 */
#include "files/FilePaths.h"

#include <string>

#include "files/ZunFile.h"

namespace {

const char kSeparator = '/';

const win::WCHAR* Wide(const CZunString& wide) { return reinterpret_cast<const win::WCHAR*>(wide.GetBuffer()); }

bool IsDirectory(const CZunString& wide) {
    win::DWORD attributes = win::GetFileAttributesW(Wide(wide));
    return attributes != win::INVALID_FILE_ATTRIBUTES && (attributes & win::FILE_ATTRIBUTE_DIRECTORY);
}

}  // namespace

CZunString NormalizePath(const char* path) {
    CZunString normalized(path);
    normalized.Replace("\\", "/");
    return normalized;
}

CZunString WidePath(const CZunString& normalized) {
    std::u16string wide;
    const auto* bytes = reinterpret_cast<const unsigned char*>(normalized.GetBuffer());
    int len = normalized.GetLength();
    for (int i = 0; i < len;) {
        // The lead byte tells how many continuation bytes follow. For E2 82 AC `extra` is 2, the
        // mask 0x1F leaves 0x02, and the two following bytes bring it to 0x20AC.
        int extra = bytes[i] >= 0xF0 ? 3 : bytes[i] >= 0xE0 ? 2 : bytes[i] >= 0xC0 ? 1 : 0;
        char32_t c = bytes[i] & (0x7F >> extra);
        int k = 1;
        while (k <= extra && i + k < len && (bytes[i + k] & 0xC0) == 0x80) c = (c << 6) | (bytes[i + k++] & 0x3F);
        if (k <= extra || bytes[i] >= 0xF8 || (bytes[i] & 0xC0) == 0x80) c = 0xFFFD;  // not a whole sequence
        // Skips just the bytes consumed, so after a broken sequence decoding resumes at the byte
        // that broke it.
        i += k;
        if (c >= 0x10000) {
            // 0x1F600 becomes 0xD83D and 0xDE00; the low half needs no subtraction because the low
            // ten bits of 0x10000 are zero.
            wide += char16_t(0xD800 + ((c - 0x10000) >> 10));
            wide += char16_t(0xDC00 + (c & 0x3FF));
        } else {
            wide += char16_t(c);
        }
    }
    return CZunString(wide.c_str(), int(2 * wide.size()));  // the record's zero bytes end it
}

win::DWORD GetAttributes(const char* path) { return win::GetFileAttributesW(Wide(WidePath(NormalizePath(path)))); }

bool FileExists(const char* path) { return CZunFile(NormalizePath(path).GetBuffer(), "R|SrSw").IsOpen(); }

bool MakeDir(const char* path) {
    CZunString wide = WidePath(NormalizePath(path));
    if (IsDirectory(wide)) return true;
    if (win::CreateDirectoryW(Wide(wide), nullptr)) return true;
    // Something else may have created the directory since the first check; a plain file of that
    // name still counts as failure.
    return win::GetLastError() == win::ERROR_ALREADY_EXISTS && IsDirectory(wide);
}

bool MakeDirs(const char* path) {
    CZunString normalized = NormalizePath(path);
    if (MakeDir(normalized.GetBuffer())) return true;
    const char* text = normalized.GetBuffer();
    int last = normalized.GetLength() - 1;
    while (last > 0 && text[last] != kSeparator) --last;
    // A path such as "name" or "/name" has no parent left to make, which ends the recursion.
    if (last <= 0) return false;
    // The result is ignored because the MakeDir after it decides the outcome.
    MakeDirs(normalized.Mid(0, last).GetBuffer());
    return MakeDir(text);
}
