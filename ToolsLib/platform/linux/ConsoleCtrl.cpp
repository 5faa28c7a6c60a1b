#include "platform/linux/ConsoleCtrl.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/resource.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstdio>
#include <mutex>
#include <new>
#include <vector>

#include "platform/linux/ConsoleClose.h"
#include "platform/linux/Keyboard.h"
#include "platform/linux/LastError.h"
#include "platform/linux/Sync.h"

namespace win {

using namespace linuxlayer;  // the layer's own names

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
        try {
            // The dispatch's copy gets its room now: a Ctrl+C that comes
            // when no memory is left must still reach the handlers.
            m_Dispatched.reserve(m_Handlers.size() + 1);
            m_Handlers.push_back(handler);
        } catch (const std::bad_alloc&) {
            return false;
        }
        return true;
    }

    bool Remove(PHANDLER_ROUTINE handler) {
        std::lock_guard<std::mutex> guard(m_Lock);
        auto found = std::find(m_Handlers.rbegin(), m_Handlers.rend(), handler);
        if (found == m_Handlers.rend()) return false;
        m_Handlers.erase(std::next(found).base());
        return true;
    }

    // Queues `signal` for the dispatch thread; nothing when none runs.
    static void OnSignal(int signal) {
        const int saved = errno;
        const unsigned char number = static_cast<unsigned char>(signal);
        ssize_t written = ::write(s_WriteFd.load(), &number, 1);
        (void)written;  // a full pipe already holds a pending event
        errno = saved;
    }

private:
    // A thread that cannot be had leaves no handler and no pipe behind.
    bool Start() {
        int fds[2];
        if (::pipe2(fds, O_CLOEXEC) != 0) return false;
        ::fcntl(fds[1], F_SETFL, O_NONBLOCK);
        m_ReadFd = fds[0];
        const std::uintptr_t thread = _beginthreadex(nullptr, 0, &CtrlDispatch::Run, this, 0, nullptr);
        if (thread == 0) {
            ::close(fds[0]);
            ::close(fds[1]);
            return false;
        }
        CloseHandle(reinterpret_cast<HANDLE>(thread));
        // Binds the handler's write before a signal can come: resolving it
        // lazily inside the handler takes more stack than a small first
        // thread (ulimit -s 16) has left.
        ssize_t bound = ::write(fds[1], &fds, 0);
        (void)bound;
        s_WriteFd = fds[1];
        struct sigaction action = {};
        action.sa_handler = OnSignal;
        action.sa_flags = SA_RESTART;
        sigemptyset(&action.sa_mask);
        for (const int signal : {SIGINT, SIGTERM, SIGHUP, SIGQUIT}) ::sigaction(signal, &action, nullptr);
        m_bStarted = true;
        return true;
    }

    static unsigned Run(void* self) {
        auto* dispatch = static_cast<CtrlDispatch*>(self);
        unsigned char number;
        for (;;) {
            const ssize_t n = ::read(dispatch->m_ReadFd, &number, 1);
            if (n == 1) dispatch->Dispatch(number);
            if (n == 0 || (n < 0 && errno != EINTR)) return 0;
        }
    }

    static DWORD EventOf(int signal) {
        switch (signal) {
            case SIGINT: return CTRL_C_EVENT;
            case SIGHUP: return CTRL_CLOSE_EVENT;
            default: return CTRL_SHUTDOWN_EVENT;
        }
    }

    // The quit key is a key here, so SIGQUIT only comes from outside: the
    // terminal is given back and the process ends as the signal ends it,
    // leaving no core behind.
    static void Quit() {
        RestoreKeyboard();
        const rlimit none{0, 0};
        ::setrlimit(RLIMIT_CORE, &none);
        EndAsSignal(SIGQUIT);
    }

    static void EndAsSignal(int signal) {
        std::fflush(nullptr);
        ::signal(signal, SIG_DFL);
        ::raise(signal);
    }

    void Dispatch(int signal) {
        if (signal == SIGQUIT) Quit();
        {
            std::lock_guard<std::mutex> guard(m_Lock);
            m_Dispatched.assign(m_Handlers.begin(), m_Handlers.end());  // fits: no allocation
        }
        const DWORD type = EventOf(signal);
        for (auto it = m_Dispatched.rbegin(); it != m_Dispatched.rend(); ++it) {
            if ((*it)(type)) return;
        }
        // Nobody handled it: the signal's own end, with nothing printed lost.
        EndAsSignal(signal);
    }

    static std::atomic<int> s_WriteFd;  // lock-free, so the signal handler may read it
    std::mutex m_Lock;
    std::vector<PHANDLER_ROUTINE> m_Handlers;
    std::vector<PHANDLER_ROUTINE> m_Dispatched;  // the dispatch thread's copy, its room reserved by Add
    bool m_bStarted = false;
    int m_ReadFd = -1;
};

std::atomic<int> CtrlDispatch::s_WriteFd{-1};

}  // namespace

void RaiseConsoleClose() {
    static std::atomic<bool> raised{false};
    if (!raised.exchange(true)) CtrlDispatch::OnSignal(SIGHUP);
}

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
