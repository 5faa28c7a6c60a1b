// The wait functions and CloseHandle.
#include <poll.h>

#include <cerrno>
#include <chrono>
#include <climits>
#include <vector>

#include "platform/linux/LastError.h"
#include "platform/linux/Mutex.h"
#include "platform/linux/Signal.h"
#include "platform/linux/SocketWait.h"
#include "platform/linux/Sync.h"

namespace win {
namespace {

using Clock = std::chrono::steady_clock;

// The end of a wait; INFINITE never ends.
class Deadline {
public:
    explicit Deadline(DWORD milliseconds)
        : m_bInfinite(milliseconds == INFINITE), m_End(Clock::now() + std::chrono::milliseconds(milliseconds)) {}

    // What is left for poll(), rounded up so that a wait never ends early.
    int RemainingMs() const {
        if (m_bInfinite) return -1;
        const auto left = std::chrono::ceil<std::chrono::milliseconds>(m_End - Clock::now()).count();
        return left <= 0 ? 0 : left > INT_MAX ? INT_MAX : int(left);
    }
    bool IsOver() const { return !m_bInfinite && Clock::now() >= m_End; }

private:
    bool m_bInfinite;
    Clock::time_point m_End;
};

// Reused by every wait of a thread, so that a wait allocates nothing.
struct WaitScratch {
    std::vector<Signal*> handleSignals;  // one per handle
    std::vector<Signal*> distinct;       // each signal once, in order of first appearance
    std::vector<pollfd> fds;             // the distinct signals' descriptors, then sockets'
    SocketWait sockets;
};
thread_local WaitScratch t_Scratch;

// The event loop repeats a few handles many times (the never-signalled event
// fills most slots); each is polled and counted once.
void CollectDistinct(const std::vector<Signal*>& signals, std::vector<Signal*>& distinct) {
    distinct.clear();
    for (Signal* signal : signals) {
        bool seen = false;
        for (std::size_t k = 0; k < distinct.size() && !seen; ++k) seen = distinct[k] == signal;
        if (!seen) distinct.push_back(signal);
    }
}

// The lowest index whose signal is set, or `count` when none is.
DWORD FirstSet(const std::vector<Signal*>& signals) {
    DWORD i = 0;
    while (i < signals.size() && !signals[i]->IsSet()) ++i;
    if (i < signals.size()) signals[i]->Synchronise();
    return i;
}

void SetSleeping(const std::vector<Signal*>& signals, bool sleeping) {
    for (Signal* signal : signals) sleeping ? signal->AddSleeper() : signal->RemoveSleeper();
}

}  // namespace

DWORD WaitForMultipleObjects(DWORD count, const HANDLE* handles, BOOL waitAll, DWORD milliseconds) {
    if (count == 0 || handles == nullptr || waitAll) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return WAIT_FAILED;
    }
    WaitScratch& scratch = t_Scratch;
    scratch.handleSignals.clear();
    for (DWORD i = 0; i < count; ++i) {
        Signal* signal = IsBadHandle(handles[i]) ? nullptr : handles[i]->GetSignal();
        if (signal == nullptr) {
            SetLastError(ERROR_INVALID_HANDLE);
            return WAIT_FAILED;
        }
        scratch.handleSignals.push_back(signal);
    }
    CollectDistinct(scratch.handleSignals, scratch.distinct);
    std::vector<pollfd>& fds = scratch.fds;
    fds.clear();
    for (Signal* signal : scratch.distinct) fds.push_back(pollfd{signal->Fd(), POLLIN, 0});
    const std::size_t signalFds = fds.size();
    scratch.sockets.Add(handles, count, fds);
    if (milliseconds == 0 && fds.size() == signalFds) {
        // Without sockets the signals' states say it all: a look needs no
        // poll() (the socket loop looks at its exit event at every pass).
        const DWORD first = FirstSet(scratch.handleSignals);
        return first < count ? WAIT_OBJECT_0 + first : WAIT_TIMEOUT;
    }
    const Deadline deadline(milliseconds);
    for (;;) {
        SetSleeping(scratch.distinct, true);
        DWORD first = FirstSet(scratch.handleSignals);
        const int rc = first < count ? 0 : poll(fds.data(), fds.size(), deadline.RemainingMs());
        const int err = errno;
        SetSleeping(scratch.distinct, false);
        if (first < count) return WAIT_OBJECT_0 + first;
        if (rc < 0 && err != EINTR) {
            SetLastError(Win32ErrorFromErrno(err));
            return WAIT_FAILED;
        }
        for (std::size_t k = 0; rc > 0 && k < signalFds; ++k) {
            if (fds[k].revents & POLLNVAL) {  // closed while waited on
                SetLastError(ERROR_INVALID_HANDLE);
                return WAIT_FAILED;
            }
        }
        if (rc > 0 && fds.size() > signalFds) scratch.sockets.Record(fds, signalFds);
        first = FirstSet(scratch.handleSignals);
        if (first < count) return WAIT_OBJECT_0 + first;
        if (deadline.IsOver()) return WAIT_TIMEOUT;
    }
}

DWORD WaitForSingleObject(HANDLE handle, DWORD milliseconds) {
    if (Mutex* mutex = AsMutex(handle)) return mutex->Acquire(milliseconds);
    return WaitForMultipleObjects(1, &handle, FALSE, milliseconds);
}

BOOL CloseHandle(HANDLE handle) {
    if (IsBadHandle(handle)) {
        SetLastError(ERROR_INVALID_HANDLE);
        return FALSE;
    }
    delete handle;
    return TRUE;
}

}  // namespace win
