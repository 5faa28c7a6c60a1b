/*
 * Holds two independent per-thread error codes, one Win32-style and one for sockets, and
 * translates between them and errno. Two tables drive the translation both ways: forward from an
 * errno to a code, and backward from a code to an errno whose C library text describes it.
 * FormatMessageW takes the backward path, then widens the text to UTF-16 and hands it over in a
 * heap block. The mapping functions only return a code; storing it with a setter is left to the
 * caller.
 */
#include "platform/linux/LastError.h"

#include <netdb.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <string>

#include "platform/linux/WsaErrors.h"

namespace win {

using namespace linuxlayer;  // the layer's own names

namespace {

// Thread-local, so a failure in one thread cannot overwrite the code another is about to read.
// Setting one of the two leaves the other as it was.
thread_local DWORD t_LastError = 0;
thread_local int t_WsaLastError = 0;

struct ErrnoCode {
    int err;
    DWORD code;
};

// Windows Sockets codes by errno. Where several errno values share a code,
// the first row of that code is the one whose text the code shows.
constexpr ErrnoCode kWsaCodes[] = {
    {EINTR, WSAEINTR},
    {EBADF, WSAEBADF},
    {EACCES, WSAEACCES},
    {EPERM, WSAEACCES},
    {EFAULT, WSAEFAULT},
    {EINVAL, WSAEINVAL},
    {EMFILE, WSAEMFILE},
    {ENFILE, WSAEMFILE},
    {EWOULDBLOCK, WSAEWOULDBLOCK},
    {EINPROGRESS, WSAEINPROGRESS},
    {EALREADY, WSAEALREADY},
    {ENOTSOCK, WSAENOTSOCK},
    {EDESTADDRREQ, WSAEDESTADDRREQ},
    {EMSGSIZE, WSAEMSGSIZE},
    {EPROTOTYPE, WSAEPROTOTYPE},
    {ENOPROTOOPT, WSAENOPROTOOPT},
    {EPROTONOSUPPORT, WSAEPROTONOSUPPORT},
    {ESOCKTNOSUPPORT, WSAESOCKTNOSUPPORT},
    {EOPNOTSUPP, WSAEOPNOTSUPP},
    {EPFNOSUPPORT, WSAEPFNOSUPPORT},
    {EAFNOSUPPORT, WSAEAFNOSUPPORT},
    {EADDRINUSE, WSAEADDRINUSE},
    {EADDRNOTAVAIL, WSAEADDRNOTAVAIL},
    {ENETDOWN, WSAENETDOWN},
    {ENODEV, WSAEADDRNOTAVAIL},
    {ENETUNREACH, WSAENETUNREACH},
    {ENETRESET, WSAENETRESET},
    {ECONNABORTED, WSAECONNABORTED},
    {ECONNRESET, WSAECONNRESET},
    {EPIPE, WSAECONNRESET},
    {ENOBUFS, WSAENOBUFS},
    {ENOMEM, WSAENOBUFS},
    {EISCONN, WSAEISCONN},
    {ENOTCONN, WSAENOTCONN},
    {ESHUTDOWN, WSAESHUTDOWN},
    {ETOOMANYREFS, WSAETOOMANYREFS},
    {ETIMEDOUT, WSAETIMEDOUT},
    {ECONNREFUSED, WSAECONNREFUSED},
    {ELOOP, WSAELOOP},
    {ENAMETOOLONG, WSAENAMETOOLONG},
    {EHOSTDOWN, WSAEHOSTDOWN},
    {EHOSTUNREACH, WSAEHOSTUNREACH},
    {ENOTEMPTY, WSAENOTEMPTY},
    {EUSERS, WSAEUSERS},
    {EDQUOT, WSAEDQUOT},
    {ESTALE, WSAESTALE},
    {EREMOTE, WSAEREMOTE},
};

// Row order matters here too: ERROR_ACCESS_DENIED shows the text of EACCES because that row stands
// before EPERM. A code without a row, such as ERROR_ALREADY_EXISTS, has no text.
constexpr ErrnoCode kWin32Codes[] = {
    {ENOSYS, ERROR_INVALID_FUNCTION},
    {ENOENT, ERROR_FILE_NOT_FOUND},
    {ENOTDIR, ERROR_PATH_NOT_FOUND},
    {EMFILE, ERROR_TOO_MANY_OPEN_FILES},
    {ENFILE, ERROR_TOO_MANY_OPEN_FILES},
    {EACCES, ERROR_ACCESS_DENIED},
    {EPERM, ERROR_ACCESS_DENIED},
    {EBADF, ERROR_INVALID_HANDLE},
    {ENOMEM, ERROR_NOT_ENOUGH_MEMORY},
    {EROFS, ERROR_WRITE_PROTECT},
    {EIO, ERROR_GEN_FAILURE},
    {ETXTBSY, ERROR_SHARING_VIOLATION},
    {EEXIST, ERROR_FILE_EXISTS},
    {EINVAL, ERROR_INVALID_PARAMETER},
    {EPIPE, ERROR_BROKEN_PIPE},
    {ENOSPC, ERROR_DISK_FULL},
    {EFBIG, ERROR_DISK_FULL},
    {ENOTEMPTY, ERROR_DIR_NOT_EMPTY},
    {EBUSY, ERROR_BUSY},
    {ENAMETOOLONG, ERROR_FILENAME_EXCED_RANGE},
    {EISDIR, ERROR_DIRECTORY},
    {EAGAIN, ERROR_NO_SYSTEM_RESOURCES},
};

template <std::size_t N>
const ErrnoCode* ByErrno(const ErrnoCode (&table)[N], int err) {
    for (const ErrnoCode& row : table)
        if (row.err == err) return &row;
    return nullptr;
}

// The first match wins, which is what gives the row order its meaning.
template <std::size_t N>
const ErrnoCode* ByCode(const ErrnoCode (&table)[N], DWORD code) {
    for (const ErrnoCode& row : table)
        if (row.code == code) return &row;
    return nullptr;
}

// The C library's text for a code, or an empty string when it has none.
std::string SystemText(DWORD code) {
    // A failed host lookup shows the resolver's own text.
    if (code == DWORD(WSAHOST_NOT_FOUND)) return gai_strerror(EAI_NONAME);
    if (code == DWORD(WSATRY_AGAIN)) return gai_strerror(EAI_AGAIN);
    const ErrnoCode* row = ByCode(kWsaCodes, code);
    if (row == nullptr) row = ByCode(kWin32Codes, code);
    if (row == nullptr) return {};
    char buffer[256];
    // This strerror_r returns the text's address, which need not be `buffer`, so the result is
    // used and not the array. The returned string copies it before `buffer` goes away.
    return strerror_r(row->err, buffer, sizeof buffer);
}

// UTF-8 to UTF-16; malformed bytes become U+FFFD.
std::u16string ToUtf16(const std::string& text) {
    std::u16string out;
    for (std::size_t i = 0; i < text.size();) {
        const unsigned char lead = static_cast<unsigned char>(text[i]);
        // The number of continuation bytes the lead byte calls for; -1 marks a continuation byte
        // (0x80 to 0xBF) standing where a lead should be.
        const int extra = lead < 0x80 ? 0 : lead >= 0xF0 ? 3 : lead >= 0xE0 ? 2 : lead >= 0xC0 ? 1 : -1;
        char32_t cp = extra == 0 ? lead : extra == 1 ? lead & 0x1F : extra == 2 ? lead & 0x0F : lead & 0x07;
        // A sequence cut off by the end of the text fails here, before the loop could read past
        // it.
        bool ok = extra >= 0 && i + extra < text.size();
        for (int k = 1; ok && k <= extra; ++k) {
            const unsigned char next = static_cast<unsigned char>(text[i + k]);
            ok = (next & 0xC0) == 0x80;
            cp = (cp << 6) | (next & 0x3F);
        }
        // A bad sequence advances one byte only, so a valid character right after it survives: E2
        // 82 41 gives U+FFFD, U+FFFD, 'A'.
        i += ok ? extra + 1 : 1;
        if (!ok || cp > 0x10FFFF || (cp >= 0xD800 && cp < 0xE000)) cp = 0xFFFD;
        // Beyond 16 bits a surrogate pair is needed: U+1F600 leaves 0xF600, whose upper bits 0x3D
        // give D83D and lower ten bits 0x200 give DE00.
        if (cp >= 0x10000) {
            out += char16_t(0xD800 + ((cp - 0x10000) >> 10));
            out += char16_t(0xDC00 + ((cp - 0x10000) & 0x3FF));
        } else {
            out += char16_t(cp);
        }
    }
    return out;
}

}  // namespace

DWORD GetLastError() { return t_LastError; }
void SetLastError(DWORD code) { t_LastError = code; }
int WSAGetLastError() { return t_WsaLastError; }
void WSASetLastError(int code) { t_WsaLastError = code; }

}  // namespace win

namespace linuxlayer {

using namespace win;

// An errno without a row, such as EFAULT, becomes ERROR_GEN_FAILURE, so a failure never maps to
// ERROR_SUCCESS.
DWORD Win32ErrorFromErrno(int err) {
    if (err == 0) return ERROR_SUCCESS;
    const ErrnoCode* row = ByErrno(kWin32Codes, err);
    return row ? row->code : ERROR_GEN_FAILURE;
}

int WsaErrorFromErrno(int err) {
    if (err == 0) return 0;
    const ErrnoCode* row = ByErrno(kWsaCodes, err);
    return row ? int(row->code) : WSASYSCALLFAILURE;  // no socket meaning
}

}  // namespace linuxlayer

namespace win {

DWORD FormatMessageW(DWORD flags, const void*, DWORD messageId, DWORD, WCHAR* buffer, DWORD, void*) {
    const DWORD needed = FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_ALLOCATE_BUFFER;
    // Only system text in an allocated buffer is supported. On each failure path the caller's
    // pointer is left unwritten.
    if ((flags & needed) != needed || buffer == nullptr) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return 0;
    }
    const std::u16string text = ToUtf16(SystemText(messageId));
    if (text.empty()) {
        SetLastError(ERROR_MR_MID_NOT_FOUND);
        return 0;
    }
    // From malloc because LocalFree releases with free; the extra unit is for the terminator,
    // which copy() does not write.
    auto* copy = static_cast<WCHAR*>(std::malloc((text.size() + 1) * sizeof(WCHAR)));
    if (copy == nullptr) {
        SetLastError(ERROR_NOT_ENOUGH_MEMORY);
        return 0;
    }
    text.copy(copy, text.size());
    copy[text.size()] = 0;
    *reinterpret_cast<WCHAR**>(buffer) = copy;
    return DWORD(text.size());
}

HLOCAL LocalFree(HLOCAL memory) {
    std::free(memory);
    return nullptr;
}

}  // namespace win
