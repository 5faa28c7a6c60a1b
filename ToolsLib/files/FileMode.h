// The mode string of a file: items found by a case-sensitive substring search
// anywhere in the text, and what they ask of the open.
#pragma once
#include "platform/Platform.h"

struct CZunFileMode {
    explicit CZunFileMode(const char* mode);

    win::DWORD m_Access;       // GENERIC_READ / GENERIC_WRITE
    win::DWORD m_Share;        // FILE_SHARE_*
    win::DWORD m_Disposition;  // CREATE_NEW ... OPEN_ALWAYS
    win::DWORD m_Flags;        // FILE_ATTRIBUTE_NORMAL, FILE_FLAG_OVERLAPPED
    bool m_bNew;               // N: the file must not exist yet
    bool m_bMakeDirs;          // D: create the missing parent directories
    bool m_bAppend;            // A: start at the end
    bool m_bRetryCreate;       // A with C: a failed open is retried with CREATE_ALWAYS
    bool m_bStdNames;          // stdin, stdout and stderr name the standard streams
    bool m_bAutoMark;          // stdout: write the UTF-8 mark at position 0
    bool m_bDetectMark;        // look for a byte-order mark at the start
    int m_Convert;             // 0 ANSI, 1 UTF-8
};
