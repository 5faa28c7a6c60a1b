#include "platform/linux/ConsoleCtrl.h"

#include <fcntl.h>
#include <signal.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstdio>
#include <mutex>
#include <thread>
#include <vector>

#include "platform/linux/LastError.h"

namespace win {
namespace {

// The signal handler only writes the signal's number into a pipe; the
// dispatch thread reads it and runs the handlers outside signal context.
class CtrlDispatch {
public:
    static CtrlDispatch& Instance() {
        static CtrlDispatch* dispatch = new CtrlDispatch;  // lives as long as its thread
        return *dispatch;
    }

    bool Add(PHANDLER_ROUTINE handler) {
        std::lock_guard<std::mutex> guard(m_Lock);
        if (!m_bStarted && !Start()) return false;
        m_Handlers.push_back(handler);
        return true;
    }

    bool Remove(PHANDLER_ROUTINE handler) {
        std::lock_guard<std::mutex> guard(m_Lock);
        auto found = std::find(m_Handlers.rbegin(), m_Handlers.rend(), handler);
        if (found == m_Handlers.rend()) return false;
        m_Handlers.erase(std::next(found).base());
        return true;
    }

private:
    static void OnSignal(int signal) {
        const int saved = errno;
        const unsigned char number = static_cast<unsigned char>(signal);
        ssize_t written = ::write(s_WriteFd.load(), &number, 1);
        (void)written;  // a full pipe already holds a pending event
        errno = saved;
    }

    bool Start() {
        int fds[2];
        if (::pipe2(fds, O_CLOEXEC) != 0) return false;
        ::fcntl(fds[1], F_SETFL, O_NONBLOCK);
        s_WriteFd = fds[1];
        std::thread(&CtrlDispatch::Run, this, fds[0]).detach();
        struct sigaction action = {};
        action.sa_handler = OnSignal;
        action.sa_flags = SA_RESTART;
        sigemptyset(&action.sa_mask);
        ::sigaction(SIGINT, &action, nullptr);
        ::sigaction(SIGTERM, &action, nullptr);
        m_bStarted = true;
        return true;
    }

    void Run(int readFd) {
        unsigned char number;
        for (;;) {
            const ssize_t n = ::read(readFd, &number, 1);
            if (n == 1) Dispatch(number);
            if (n == 0 || (n < 0 && errno != EINTR)) return;
        }
    }

    void Dispatch(int signal) {
        std::vector<PHANDLER_ROUTINE> handlers;
        {
            std::lock_guard<std::mutex> guard(m_Lock);
            handlers = m_Handlers;
        }
        const DWORD type = signal == SIGINT ? CTRL_C_EVENT : CTRL_CLOSE_EVENT;
        for (auto it = handlers.rbegin(); it != handlers.rend(); ++it) {
            if ((*it)(type)) return;
        }
        // Nobody handled it: the signal's own end, with nothing printed lost.
        std::fflush(nullptr);
        ::signal(signal, SIG_DFL);
        ::raise(signal);
    }

    static std::atomic<int> s_WriteFd;  // lock-free, so the signal handler may read it
    std::mutex m_Lock;
    std::vector<PHANDLER_ROUTINE> m_Handlers;
    bool m_bStarted = false;
};

std::atomic<int> CtrlDispatch::s_WriteFd{-1};

}  // namespace

BOOL SetConsoleCtrlHandler(PHANDLER_ROUTINE handler, BOOL add) {
    if (handler == nullptr) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    CtrlDispatch& dispatch = CtrlDispatch::Instance();
    const bool done = add ? dispatch.Add(handler) : dispatch.Remove(handler);
    if (!done) SetLastError(add ? ERROR_NO_SYSTEM_RESOURCES : ERROR_INVALID_PARAMETER);
    return done ? TRUE : FALSE;
}

}  // namespace win
