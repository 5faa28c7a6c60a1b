// The wait functions and CloseHandle.
#include <poll.h>

#include <cerrno>
#include <chrono>
#include <climits>
#include <vector>

#include "platform/LastError.h"
#include "platform/Mutex.h"
#include "platform/Signal.h"
#include "platform/Sync.h"

namespace win {
namespace {

using Clock = std::chrono::steady_clock;

// The end of a wait; INFINITE never ends.
class Deadline {
public:
    // For INFINITE the end is still computed, as a point about 49.7 days away, but both methods
    // test the flag first and so ignore it.
    explicit Deadline(DWORD milliseconds)
        : m_bInfinite(milliseconds == INFINITE), m_End(Clock::now() + std::chrono::milliseconds(milliseconds)) {}

    // What is left for poll(), rounded up so that a wait never ends early.
    int RemainingMs() const {
        // A negative timeout makes poll() wait without limit.
        if (m_bInfinite) return -1;
        const auto left = std::chrono::ceil<std::chrono::milliseconds>(m_End - Clock::now()).count();
        // A DWORD can exceed what poll() takes: 3000000000 ms is cut to 2147483647, and the
        // caller's loop then waits for the rest. With 0.4 ms left the rounding gives 1, where 0
        // would make the loop spin until the deadline.
        return left <= 0 ? 0 : left > INT_MAX ? INT_MAX : int(left);
    }
    bool IsOver() const { return !m_bInfinite && Clock::now() >= m_End; }

private:
    bool m_bInfinite;
    Clock::time_point m_End;
};

// Reused by every wait of a thread, so that a wait allocates nothing.
thread_local std::vector<pollfd> t_Fds;

}  // namespace

// Polls the signals' descriptors together and returns the index of the first one set. Nothing is
// reset here: a signal stays set, and ends later waits too, until someone resets it.
DWORD WaitForMultipleObjects(DWORD count, const HANDLE* handles, BOOL waitAll, DWORD milliseconds) {
    // Waiting for all handles at once is not supported and fails like an empty list.
    if (count == 0 || handles == nullptr || waitAll) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return WAIT_FAILED;
    }
    std::vector<pollfd>& fds = t_Fds;
    fds.clear();
    for (DWORD i = 0; i < count; ++i) {
        // A valid handle may still name an object without a signal; it is refused just like a bad
        // one.
        Signal* signal = IsBadHandle(handles[i]) ? nullptr : handles[i]->GetSignal();
        if (signal == nullptr) {
            SetLastError(ERROR_INVALID_HANDLE);
            return WAIT_FAILED;
        }
        fds.push_back(pollfd{signal->Fd(), POLLIN, 0});
    }
    const Deadline deadline(milliseconds);
    for (;;) {
        // The time left is worked out afresh on each pass, so a wait interrupted by a system
        // signal (EINTR) resumes without growing longer.
        const int rc = poll(fds.data(), fds.size(), deadline.RemainingMs());
        if (rc < 0) {
            if (errno == EINTR) continue;
            SetLastError(Win32ErrorFromErrno(errno));
            return WAIT_FAILED;
        }
        // The lowest index wins: with handles 1 and 3 both set, the result is WAIT_OBJECT_0 + 1. A
        // handle early in the array can therefore keep later ones from being reported.
        for (DWORD i = 0; i < count; ++i) {
            if (fds[i].revents & POLLNVAL) {
                SetLastError(ERROR_INVALID_HANDLE);
                return WAIT_FAILED;
            }
            if (fds[i].revents & POLLIN) {
                handles[i]->GetSignal()->Synchronise();
                return WAIT_OBJECT_0 + i;
            }
        }
        // Checked after the scan, so a timeout of 0 still polls once and can report a set signal.
        // A poll() that ran out on a shortened timeout goes round again.
        if (deadline.IsOver()) return WAIT_TIMEOUT;
    }
}

DWORD WaitForSingleObject(HANDLE handle, DWORD milliseconds) {
    // A mutex has to be taken, not just seen as free, so it goes to its own Acquire instead of
    // poll().
    if (Mutex* mutex = AsMutex(handle)) return mutex->Acquire(milliseconds);
    return WaitForMultipleObjects(1, &handle, FALSE, milliseconds);
}

BOOL CloseHandle(HANDLE handle) {
    if (IsBadHandle(handle)) {
        SetLastError(ERROR_INVALID_HANDLE);
        return FALSE;
    }
    // The handle is the object's own address, so no thread may still be waiting on it or use it
    // afterwards.
    delete handle;
    return TRUE;
}

}  // namespace win
