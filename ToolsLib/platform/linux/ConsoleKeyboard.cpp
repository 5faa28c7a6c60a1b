#include "platform/linux/ConsoleKeyboard.h"

#include <poll.h>
#include <signal.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>

namespace win {
namespace {

constexpr unsigned char kCtrlF10 = 0x67;
// How long the rest of a cut-off escape sequence is waited for before its
// bytes count as keys of their own. A terminal sends a key's sequence in one
// write, so this only decides how soon a lone Escape key shows.
constexpr std::chrono::milliseconds kSequenceWait(25);
// How long the second code of an extended key is waited for once its prefix,
// a 0 byte of piped input, has been read: a lone 0 is the key (0, 3), so
// that a reader never waits for a code that is not coming.
constexpr std::chrono::milliseconds kPrefixWait(50);
constexpr unsigned char kLonePrefixCode = 3;

// The terminal in key mode, for SIGCONT: a shell gives a stopped job's
// terminal its own mode, so the key mode is applied again on continue (only
// in the foreground, where the terminal is the process's to set).
std::atomic<int> g_KeyModeFd{-1};
termios g_KeyMode{};    // written before g_KeyModeFd publishes it
termios g_OwnMode{};    // the terminal's own mode, likewise

void OnContinue(int) {
    const int saved = errno;
    const int fd = g_KeyModeFd.load();
    if (fd >= 0 && tcgetpgrp(fd) == getpgrp()) tcsetattr(fd, TCSANOW, &g_KeyMode);
    errno = saved;
}

// A crash (or an abort) still gives the terminal its own mode back, then
// ends the process as the signal does.
void OnFatalSignal(int) {
    const int fd = g_KeyModeFd.load();
    if (fd >= 0) tcsetattr(fd, TCSANOW, &g_OwnMode);
}

void WatchFatalSignals() {
    struct sigaction action = {};
    action.sa_handler = OnFatalSignal;
    action.sa_flags = SA_RESETHAND | SA_NODEFER;  // returning re-raises with the default action
    sigemptyset(&action.sa_mask);
    for (const int signal : {SIGSEGV, SIGBUS, SIGILL, SIGFPE, SIGABRT}) sigaction(signal, &action, nullptr);
}

void WatchContinue() {
    struct sigaction action = {};
    action.sa_handler = OnContinue;
    action.sa_flags = SA_RESTART;
    sigemptyset(&action.sa_mask);
    sigaction(SIGCONT, &action, nullptr);
}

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
    g_KeyModeFd = -1;
    tcsetattr(m_Fd, TCSANOW, &m_Saved);
    m_bKeyMode = false;
}

void ConsoleKeyboard::Prepare() {
    std::lock_guard<std::mutex> guard(m_InputLock);
    EnterKeyMode();
}

void ConsoleKeyboard::EnterKeyMode() {
    if (!m_bTerminal) return;
    std::lock_guard<std::mutex> guard(m_ModeLock);
    if (m_bKeyMode) return;
    termios mode;
    if (tcgetattr(m_Fd, &mode) != 0) return;
    m_Saved = mode;
    // Keys one by one, unechoed, and Enter as the CR a PC keyboard gives.
    // Only Ctrl+C interrupts: suspend, quit, flow control and literal-next
    // are keys with their codes, as on the console.
    mode.c_lflag &= ~tcflag_t(ICANON | ECHO | ECHONL | IEXTEN);
    mode.c_iflag &= ~tcflag_t(ICRNL | INLCR | IGNCR | IXON);
    mode.c_cc[VSUSP] = _POSIX_VDISABLE;
    mode.c_cc[VQUIT] = _POSIX_VDISABLE;
    mode.c_cc[VMIN] = 1;
    mode.c_cc[VTIME] = 0;
    m_bKeyMode = tcsetattr(m_Fd, TCSANOW, &mode) == 0;
    if (!m_bKeyMode) return;
    g_KeyMode = mode;
    g_OwnMode = m_Saved;
    g_KeyModeFd = m_Fd;
    WatchContinue();
    WatchFatalSignals();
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
    if (ready > 0) {
        ReadInput();
    } else if (ready == 0) {
        ReleaseStaleSequence();
        if (wait) ReleaseLonePrefix();
    }
}

// Milliseconds to wait in poll(): none for a poll; for a read, until a key
// comes or a held sequence has waited long enough.
int ConsoleKeyboard::WaitLimit(bool wait) const {
    if (!wait) return 0;
    if (m_bPrefixOpen) return MillisecondsLeft(m_PrefixSince, kPrefixWait);
    if (!m_Decoder.Holding()) return -1;
    return MillisecondsLeft(m_HeldSince, kSequenceWait);
}

int ConsoleKeyboard::MillisecondsLeft(Clock::time_point since, std::chrono::milliseconds wait) {
    const auto left = wait - (Clock::now() - since);
    return left.count() > 0 ? int(std::chrono::ceil<std::chrono::milliseconds>(left).count()) : 0;
}

void ConsoleKeyboard::ReadInput() {
    unsigned char bytes[4096];
    const ssize_t count = read(m_Fd, bytes, sizeof bytes);
    if (count > 0 && !m_bTerminal) {
        m_Codes.insert(m_Codes.end(), bytes, bytes + count);
        for (ssize_t i = 0; i < count; ++i) m_bPrefixOpen = !m_bPrefixOpen && bytes[i] == 0;
        if (m_bPrefixOpen) m_PrefixSince = Clock::now();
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

// Called by a read that found nothing: once the wait is over, a 0 whose
// second code has not come is completed as the key (0, 3).
void ConsoleKeyboard::ReleaseLonePrefix() {
    if (!m_bPrefixOpen || Clock::now() - m_PrefixSince < kPrefixWait) return;
    m_Codes.push_back(kLonePrefixCode);
    m_bPrefixOpen = false;
}

// An input that ends on the prefix of an extended key gets a second code that
// names no key, so that the end's own code pair stays whole.
void ConsoleKeyboard::End() {
    m_Decoder.Release(m_Codes);
    if (m_bPrefixOpen) m_Codes.push_back(0);
    m_bEnded = true;
    m_Codes.push_back(0);
    m_Codes.push_back(kCtrlF10);
}

}  // namespace win
