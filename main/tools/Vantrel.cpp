#include "tools/Vantrel.h"

#include <cerrno>
#include <cstring>

#include "PrintStdout.h"
#include "RunInterrupt.h"
#include "errors/SocketErrors.h"
#include "errors/SystemErrors.h"
#include "platform/Platform.h"

namespace {

constexpr std::int64_t kKeyboardPollUs = 50000;
constexpr int kCtrlF10 = 0x67;

CZunVantrel::FilePtr OpenUnless(const char* name, const char* standardName, const char* mode, int failure) {
    if (std::strcmp(name, standardName) == 0) return nullptr;
    CZunVantrel::FilePtr file(win::fopen(name, mode));
    if (!file) throw failure;
    return file;
}

}  // namespace

CZunVantrel::CZunVantrel(CZunFdSockets* pFdSockets, const char* server, const char* fileIn, const char* fileOut)
    : CZunTcpSocket(pFdSockets),
      m_InFile(OpenUnless(fileIn, "stdin", "rb", 1)),
      m_OutFile(OpenUnless(fileOut, "stdout", "wb", 2)),
      m_Timer(this, 1),
      m_Name(CZunString::FormatNew("Connection to %s", server)) {
    AddSocket();
    m_Timer.Attach(m_pFdSockets);
    Connect(server);
}

// The keyboard belongs to the terminal: the console gets its own mode back
// however the terminal ends.
CZunVantrel::~CZunVantrel() { win::RestoreKeyboard(); }

const char* CZunVantrel::GetName() { return m_Name.GetBuffer(); }

int CZunVantrel::Notify_Connected(unsigned, unsigned short port, const char* ipText) {
    PrintStdout("CZunVantrel::Notify_Connected(%s:%d)\n", ipText, int(port));
    m_Timer.Start(kKeyboardPollUs, 1);
    return eAll;
}

int CZunVantrel::Notify_Connected6(const unsigned char*, unsigned short port, const char* ipText) {
    PrintStdout("CZunVantrel::Notify_Connected6([%s]:%d)\n", ipText, int(port));
    m_Timer.Start(kKeyboardPollUs, 1);
    return eAll;
}

// The timer runs while the keyboard or an input file that had nothing yet
// may bring something.
void CZunVantrel::OnTimer(int) {
    if (m_bKeyboard) ReadKeys();
    if (m_bInputWaits && InputFilePending()) {
        m_bInputWaits = false;
        SetFdMode(eWrite);  // Notify_Write reads it again
    }
    if (m_BufLen > 0) SetFdMode(eWrite);
    if (!m_bKeyboard && !InputFilePending()) m_Timer.EndFromOnTimer();
}

void CZunVantrel::ReadKeys() {
    // One byte of room is kept: Enter takes two. A tick reads at most a
    // buffer's worth of keys, whatever they are: an endless stream of keys
    // that store nothing (extended keys) must not keep the loop here.
    for (int keys = 0; keys < kBufferSize && m_BufLen < kBufferSize - 1 && win::_kbhit(); ++keys) {
        const int key = win::_getch();
        if (key != 0) {
            StoreKey(key);
            continue;
        }
        // An extended key: only Ctrl+F10 means something, the end of keyboard input.
        if (win::_getch() == kCtrlF10) {
            m_bKeyboard = false;
            break;
        }
    }
}

void CZunVantrel::StoreKey(int key) {
    std::printf("%c", key);
    if (key != '\r' && key != '\n') {
        m_Buffer[m_BufLen++] = char(key);
        return;
    }
    if (key == '\r') std::printf("\n");
    m_Buffer[m_BufLen++] = '\r';
    m_Buffer[m_BufLen++] = '\n';
}

bool CZunVantrel::InputFilePending() const { return m_InFile && !std::feof(m_InFile.get()); }

// A read that fails ends the file input, reported once; a stream in error
// would otherwise stay pending for ever. The connection goes on. An input
// that has nothing yet (a silent pipe) is tried again by the next tick.
void CZunVantrel::ReadInputFile() {
    const std::size_t got = std::fread(m_Buffer + m_BufLen, 1, std::size_t(kBufferSize - m_BufLen), m_InFile.get());
    m_BufLen += int(got);
    m_bInputWaits = false;
    if (!std::ferror(m_InFile.get())) return;
    if (errno == EAGAIN) {
        // While it brings data, it is read again at once; only an input
        // that had nothing at all waits for the tick.
        std::clearerr(m_InFile.get());
        m_bInputWaits = got == 0;
        return;
    }
    const XTOOErrno error;
    std::printf("CZunVantrel::Notify_Write() read failed: %s\n", error.GetText());
    m_InFile.reset();
}

int CZunVantrel::Notify_Write() {
    if (InputFilePending()) ReadInputFile();
    const int sent = Send(m_Buffer, m_BufLen);
    if (sent > 0) {
        std::memmove(m_Buffer, m_Buffer + sent, std::size_t(m_BufLen - sent));
        m_BufLen -= sent;
    }
    return m_BufLen > 0 || (InputFilePending() && !m_bInputWaits) ? eWrite : eDisableWrite;
}

int CZunVantrel::Notify_Read() {
    char buffer[kBufferSize];
    const int received = Recv(buffer, kBufferSize - 1);
    if (received < 0) RaiseFatal("Close");
    std::FILE* out = m_OutFile ? m_OutFile.get() : stdout;
    // Flushed at once, the file too: a write that fails (a full disk, a pipe
    // whose reader is gone) is reported and ends the terminal here, rather
    // than losing what arrives unseen.
    if (std::fwrite(buffer, 1, std::size_t(received), out) != std::size_t(received) || std::fflush(out) != 0) {
        const int code = errno;
        const XTOOErrno error;
        // Standard output whose reader is gone: nobody sees the run any more,
        // which stops it as the console's close does.
        if (out == stdout && code == EPIPE) OnConsoleCtrl(win::CTRL_CLOSE_EVENT);
        std::printf("CZunVantrel::Notify_Read() write failed: %s\n", error.GetText());
        RaiseFatal("write");
    }
    return eRead;
}

// The peer's close (9999) ends the terminal silently; any other error is
// reported in one line.
int CZunVantrel::Notify_Error() {
    const XTOOSockErr error("CZunVantrel::Notify_Error()", nullptr, nullptr, -1);
    if (error.GetErrorCode() != kWsaClosedByPeer) {
        std::printf("%s\n", error.GetText());
        std::fflush(stdout);
    }
    RaiseFatal("Error");
}
