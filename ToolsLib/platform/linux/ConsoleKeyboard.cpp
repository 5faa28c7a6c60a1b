#include "platform/linux/ConsoleKeyboard.h"

#include <poll.h>
#include <unistd.h>

#include <cerrno>

namespace win {
namespace {

constexpr unsigned char kCtrlF10 = 0x67;
// How long the rest of a cut-off escape sequence is waited for before its
// bytes count as keys of their own. A terminal sends a key's sequence in one
// write, so this only decides how soon a lone Escape key shows.
constexpr std::chrono::milliseconds kSequenceWait(25);

}  // namespace

ConsoleKeyboard::ConsoleKeyboard(int fd) : m_Fd(fd), m_bTerminal(isatty(fd) == 1) {}

bool ConsoleKeyboard::Hit() {
    std::lock_guard<std::mutex> guard(m_InputLock);
    if (m_Codes.empty()) Fill(false);
    return !m_Codes.empty();
}

unsigned char ConsoleKeyboard::Get() {
    std::lock_guard<std::mutex> guard(m_InputLock);
    while (m_Codes.empty()) Fill(true);
    const unsigned char code = m_Codes.front();
    m_Codes.pop_front();
    return code;
}

void ConsoleKeyboard::Restore() {
    std::lock_guard<std::mutex> guard(m_ModeLock);
    if (!m_bKeyMode) return;
    tcsetattr(m_Fd, TCSANOW, &m_Saved);
    m_bKeyMode = false;
}

void ConsoleKeyboard::EnterKeyMode() {
    if (!m_bTerminal) return;
    std::lock_guard<std::mutex> guard(m_ModeLock);
    if (m_bKeyMode) return;
    termios mode;
    if (tcgetattr(m_Fd, &mode) != 0) return;
    m_Saved = mode;
    // Keys one by one, unechoed, and Enter as the CR a PC keyboard gives;
    // Ctrl+C still interrupts.
    mode.c_lflag &= ~tcflag_t(ICANON | ECHO | ECHONL | IEXTEN);
    mode.c_iflag &= ~tcflag_t(ICRNL | INLCR | IGNCR | IXON);
    mode.c_cc[VMIN] = 1;
    mode.c_cc[VTIME] = 0;
    m_bKeyMode = tcsetattr(m_Fd, TCSANOW, &mode) == 0;
}

// Adds what the input holds now (waiting for it when asked to).
void ConsoleKeyboard::Fill(bool wait) {
    if (m_bEnded) {
        m_Codes.push_back(0);
        m_Codes.push_back(kCtrlF10);
        return;
    }
    EnterKeyMode();
    pollfd input{m_Fd, POLLIN, 0};
    const int ready = poll(&input, 1, WaitLimit(wait));
    if (ready > 0)
        ReadInput();
    else if (ready == 0)
        ReleaseStaleSequence();
}

// Milliseconds to wait in poll(): none for a poll; for a read, until a key
// comes or a held sequence has waited long enough.
int ConsoleKeyboard::WaitLimit(bool wait) const {
    if (!wait) return 0;
    if (!m_Decoder.Holding()) return -1;
    const auto left = kSequenceWait - (Clock::now() - m_HeldSince);
    return left.count() > 0 ? int(std::chrono::ceil<std::chrono::milliseconds>(left).count()) : 0;
}

void ConsoleKeyboard::ReadInput() {
    unsigned char bytes[4096];
    const ssize_t count = read(m_Fd, bytes, sizeof bytes);
    if (count > 0 && !m_bTerminal) {
        m_Codes.insert(m_Codes.end(), bytes, bytes + count);
    } else if (count > 0) {
        m_Decoder.Feed(bytes, std::size_t(count), m_Codes);
        if (m_Decoder.Holding()) m_HeldSince = Clock::now();
    } else if (count == 0 || (errno != EAGAIN && errno != EINTR)) {
        End();
    }
}

void ConsoleKeyboard::ReleaseStaleSequence() {
    if (m_Decoder.Holding() && Clock::now() - m_HeldSince >= kSequenceWait) m_Decoder.Release(m_Codes);
}

void ConsoleKeyboard::End() {
    m_Decoder.Release(m_Codes);
    m_bEnded = true;
    m_Codes.push_back(0);
    m_Codes.push_back(kCtrlF10);
}

}  // namespace win
