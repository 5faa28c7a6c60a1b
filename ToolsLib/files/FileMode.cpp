/*
 * Turns a mode string into the arguments of CreateFileW and the flags that steer the rest of the
 * open. Each item is a separate search, so their order does not matter.
 */
#include "files/FileMode.h"

#include <cstring>

namespace {

struct ModeText {
    const char* text;
    bool Has(const char* item) const { return std::strstr(text, item) != nullptr; }
};

win::DWORD AccessOf(const ModeText& m) {
    win::DWORD access = m.Has("R") ? win::GENERIC_READ : 0;
    if (m.Has("W") || m.Has("R+")) access |= win::GENERIC_WRITE;
    // Append gets read access too, which the byte-order mark detection needs.
    if (m.Has("A")) access |= win::GENERIC_READ | win::GENERIC_WRITE;
    return access;
}

win::DWORD ShareOf(const ModeText& m) {
    win::DWORD share = m.Has("Sr") ? win::FILE_SHARE_READ : 0;
    if (m.Has("Sw")) share |= win::FILE_SHARE_WRITE;
    return share;
}

// Without C or N the file must exist. R is tested before W: "RWC" gives OPEN_ALWAYS and keeps the
// content, "WC" gives CREATE_ALWAYS and empties the file, "WN" gives CREATE_NEW.
win::DWORD DispositionOf(const ModeText& m) {
    if (!m.Has("C") && !m.Has("N")) return win::OPEN_EXISTING;
    if (m.Has("R")) return win::OPEN_ALWAYS;
    if (m.Has("W")) return m.Has("N") ? win::CREATE_NEW : win::CREATE_ALWAYS;
    return win::OPEN_ALWAYS;
}

}  // namespace

CZunFileMode::CZunFileMode(const char* mode) {
    ModeText m{mode};
    m_Access = AccessOf(m);
    m_Share = ShareOf(m);
    m_Disposition = DispositionOf(m);
    m_Flags = win::FILE_ATTRIBUTE_NORMAL | (m.Has("overlapped") ? win::FILE_FLAG_OVERLAPPED : 0);
    m_bNew = m.Has("N");
    m_bMakeDirs = m.Has("D");
    m_bAppend = m.Has("A");
    m_bRetryCreate = m.Has("A") && m.Has("C");
    m_bStdNames = !m.Has("|notstdhandle");
    m_bAutoMark = m.Has("+autofileformatinfo");
    bool ansi = m.Has("+convert_to_ansi");
    // Detection reads the file, and W alone grants no read access.
    m_bDetectMark = (ansi || m.Has("+convert_to_utf8")) && (m.Has("R") || m.Has("A"));
    m_Convert = ansi ? 0 : 1;
}
