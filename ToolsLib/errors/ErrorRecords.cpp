/*
 * Builds and owns the texts behind the error handles. A constructor turns its code into text
 * through SetText, and Prepend can later put context in front. The text lives in m_Msg, which the
 * base record frees, while the two socket records also delete the socket they hold.
 */
#include "errors/ErrorRecords.h"

#include <cstring>
#include <new>
#include <string>

#include "base/Ptr.h"
#include "errors/OwnedSocket.h"
#include "errors/SystemText.h"
#include "errors/WsaText.h"

namespace {

constexpr std::size_t kPrependStackBytes = 256;
// The "[prefix:]message " part of a socket error stays below this size.
constexpr std::size_t kPrefixPartBytes = 256;

// The length of the longest start of `text` that fits `limit` bytes without
// splitting a UTF-8 sequence.
std::size_t CutUtf8(const char* text, std::size_t len, std::size_t limit) {
    if (len <= limit) return len;
    // Backs up while the first byte left out is a continuation byte. With bytes 61 C3 A9 and limit
    // 2, the cut moves from 2 to 1, dropping the whole two-byte character.
    std::size_t cut = limit;
    while (cut > 0 && (static_cast<unsigned char>(text[cut]) & 0xC0) == 0x80) --cut;
    return cut;
}

// "prefix:message " or "message ", cut so that it stays below 256 bytes.
std::string PrefixPart(const char* msg, const char* prefix) {
    std::string part;
    if (prefix) part.append(prefix).append(":");
    if (msg) part.append(msg);
    // At most 254 bytes remain, so the blank added next makes 255.
    part.resize(CutUtf8(part.data(), part.size(), kPrefixPartBytes - 2));
    part.append(" ");
    return part;
}

}  // namespace

XTOOErrMsgImp::~XTOOErrMsgImp() { delete[] m_Msg; }

void XTOOErrMsgImp::SetText(const char* text) {
    if (!text) return;
    std::size_t len = std::strlen(text);
    // Copying before the delete keeps the old text intact if the allocation throws, and lets
    // `text` point into m_Msg.
    char* copy = new char[len + 1];
    std::memcpy(copy, text, len + 1);
    delete[] m_Msg;
    m_Msg = copy;
}

void XTOOErrMsgImp::Prepend(const char* s) {
    std::size_t head = s ? std::strlen(s) : 0;
    std::size_t tail = m_Msg ? std::strlen(m_Msg) : 0;
    std::size_t n = head + tail + 1;
    char stackBuffer[kPrependStackBytes];
    CZunPtr<char> heapBuffer(n <= kPrependStackBytes ? 0 : n);
    char* joined = n <= kPrependStackBytes ? stackBuffer : heapBuffer.GetPtr();
    if (!joined) return;
    if (head) std::memcpy(joined, s, head);
    if (tail) std::memcpy(joined + head, m_Msg, tail);
    joined[n - 1] = '\0';
    // `joined` may be the stack buffer, so the record needs a block that outlives this call.
    char* copy = new (std::nothrow) char[n];
    if (!copy) return;
    std::memcpy(copy, joined, n);
    delete[] m_Msg;
    m_Msg = copy;
}

XTOOWsaErrImp::XTOOWsaErrImp(int code) : m_Code(code) {
    XTOOError substitute;
    // A substitute message takes precedence over the standard text for the code. It is copied
    // because `substitute` ends with this constructor.
    if (SubstituteMsg(code, substitute)) {
        SetText(substitute.GetText());
        return;
    }
    SetText(WsaCodeText(code).GetBuffer());
}

XTOOSockErrImp::XTOOSockErrImp(int code, const char* msg, const char* prefix, CZunOwnedSocket* socket)
    : XTOOWsaErrImp(code), m_pSocket(nullptr) {
    // If this throws, the destructor below does not run, so the socket is not deleted here.
    Prepend(PrefixPart(msg, prefix).c_str());
    m_pSocket = socket;
}

XTOOSockErrImp::~XTOOSockErrImp() { delete m_pSocket; }

XTOOErrnoImp::XTOOErrnoImp(int err) : m_Errno(err) {
    if (err == 0) {
        SetText("");
        return;
    }
    const char* text = std::strerror(err);
    SetText(text && *text ? text : CZunString::FormatNew("errno = %d", err).GetBuffer());
}

XTOOGetLastErrorImp::XTOOGetLastErrorImp(win::DWORD code) : m_Code(code) {
    // Leaves m_Msg null rather than empty; XTOOLastError::ResetError relies on that to recognise
    // an empty record.
    if (code == 0) return;
    CZunString system = SystemMessageText(code);
    const char* text = system.GetLength() ? system.GetBuffer() : "Unknown error";
    // The cast prints codes from 0x80000000 up as negative numbers: 0x80004005 appears as
    // -2147467259.
    SetText(CZunString::FormatNew("Error code=%d (%s)", int(code), text).GetBuffer());
}

XTOOSockCloseImp::~XTOOSockCloseImp() { delete m_pSocket; }
