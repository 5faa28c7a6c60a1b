// The wait functions and CloseHandle.
#include <poll.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <climits>
#include <cstdint>
#include <new>
#include <vector>

#include "platform/linux/LastError.h"
#include "platform/linux/EpollSet.h"
#include "platform/linux/Mutex.h"
#include "platform/linux/Serial.h"
#include "platform/linux/Signal.h"
#include "platform/linux/SocketWait.h"
#include "platform/linux/Sync.h"
#include "platform/linux/ThreadScratch.h"

namespace win {

using namespace linuxlayer;  // the layer's own names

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

// Each object of a wait once, in order of first appearance. The event loop
// repeats a few handles many times (the never-signalled event fills most
// slots), so the handles are looked up in an open-addressing table whose slots
// carry the number of the wait that filled them: a wait neither clears nor
// allocates it, once it has grown to the largest wait of its thread.
class DistinctObjects {
public:
    explicit DistinctObjects(DWORD room) : m_Slots(SlotsFor(room), Slot{nullptr, 0}) { m_Objects.reserve(room); }

    void Collect(const HANDLE* handles, DWORD count) {
        m_Objects.clear();
        Prepare(count);
        const std::size_t mask = m_Slots.size() - 1;
        for (DWORD i = 0; i < count; ++i) {
            std::size_t k = Hash(handles[i]) & mask;
            while (m_Slots[k].wait == m_Wait && m_Slots[k].object != handles[i]) k = (k + 1) & mask;
            if (m_Slots[k].wait == m_Wait) continue;
            m_Slots[k] = Slot{handles[i], m_Wait};
            m_Objects.push_back(handles[i]);
        }
    }
    const std::vector<HANDLE>& Objects() const { return m_Objects; }

private:
    struct Slot {
        HANDLE object;
        std::uint32_t wait;  // the slot is taken in the wait with this number
    };

    // At most half full, so that probes stay short.
    static std::size_t SlotsFor(DWORD count) {
        std::size_t size = 16;
        while (size < 2 * std::size_t(count)) size *= 2;
        return size;
    }
    void Prepare(DWORD count) {
        const std::size_t size = SlotsFor(count);
        if (size > m_Slots.size()) {
            m_Slots.assign(size, Slot{nullptr, 0});
            m_Wait = 0;
        }
        if (++m_Wait == 0) {  // the numbers went round: forget every slot
            std::fill(m_Slots.begin(), m_Slots.end(), Slot{nullptr, 0});
            m_Wait = 1;
        }
    }
    // Objects are heap blocks: their low bits carry nothing.
    static std::size_t Hash(HANDLE h) {
        return std::size_t((reinterpret_cast<std::uintptr_t>(h) >> 4) * 0x9E3779B97F4A7C15u >> 32);
    }

    std::vector<Slot> m_Slots;
    std::uint32_t m_Wait = 0;
    std::vector<HANDLE> m_Objects;
};

// Reused by every wait of a thread, so that a wait allocates nothing once
// the scratch has grown to the thread's largest wait. The small waits (a
// thread's end, a lock) never allocate: the scratch is made with room for them.
struct WaitScratch {
    static constexpr DWORD kSmallWait = 8;
    static constexpr std::size_t kEpollAbove = 64;
    WaitScratch() {
        handleSignals.reserve(kSmallWait);
        distinct.reserve(kSmallWait);
        fds.reserve(kSmallWait);
        serials.reserve(kSmallWait);
    }

    std::vector<Signal*> handleSignals;  // one per handle
    DistinctObjects objects{kSmallWait};
    std::vector<Signal*> distinct;  // the distinct objects' signals
    std::vector<pollfd> fds;        // the sockets' descriptors, then the distinct signals'
    std::vector<std::uint64_t> serials;  // what each descriptor stands for
    std::size_t socketFds = 0;
    SocketWait sockets;
    EpollSet epoll;  // for the waits too large to poll

    // False when a handle names nothing waitable.
    bool Collect(const HANDLE* handles, DWORD count) {
        handleSignals.clear();
        for (DWORD i = 0; i < count; ++i) {
            Signal* signal = IsBadHandle(handles[i]) ? nullptr : handles[i]->GetSignal();
            if (signal == nullptr) return false;
            handleSignals.push_back(signal);
        }
        objects.Collect(handles, count);
        const std::vector<HANDLE>& each = objects.Objects();
        distinct.clear();
        fds.clear();
        serials.clear();
        // The sockets come first: poll() stops queueing itself on the
        // descriptors that follow a ready one, and under load a socket is.
        sockets.Add(each.data(), DWORD(each.size()), fds, serials);
        socketFds = fds.size();
        for (HANDLE object : each) {
            distinct.push_back(object->GetSignal());
            fds.push_back(pollfd{distinct.back()->Fd(), POLLIN, 0});
            serials.push_back(distinct.back()->Serial());
        }
        return true;
    }
    bool HasSockets() const { return socketFds > 0; }
    // A poll() costs the kernel work per descriptor, an epoll_wait() per
    // ready one but a call per change of the set: small waits poll.
    bool Large() const { return fds.size() > kEpollAbove; }
};

// The lowest index whose signal is set, or `count` when none is.
DWORD FirstIndexSet(const std::vector<Signal*>& signals) {
    DWORD i = 0;
    while (i < signals.size() && !signals[i]->IsSet()) ++i;
    return i;
}

// The same, once the set in progress on it has finished: the index is the
// wait's result.
DWORD FirstSet(const std::vector<Signal*>& signals) {
    const DWORD i = FirstIndexSet(signals);
    if (i < signals.size()) signals[i]->Synchronise();
    return i;
}

void SetSleeping(const std::vector<Signal*>& signals, bool sleeping) {
    for (Signal* signal : signals) sleeping ? signal->AddSleeper() : signal->RemoveSleeper();
}

// The look: the signals' states say it all, no system call.
DWORD Look(const WaitScratch& scratch) {
    const DWORD first = FirstSet(scratch.handleSignals);
    return first < scratch.handleSignals.size() ? WAIT_OBJECT_0 + first : WAIT_TIMEOUT;
}

// The sleep: poll() on the signals' descriptors and the sockets until a
// handle is signalled or the time is over. A handle already signalled ends
// it at once, after one look at the sockets alone: their records then hold
// what the wait saw, and enumerating their events costs no further poll().
DWORD SleepUntilSet(WaitScratch& scratch, DWORD milliseconds) {
    const DWORD count = DWORD(scratch.handleSignals.size());
    std::vector<pollfd>& fds = scratch.fds;
    const Deadline deadline(milliseconds);
    const std::uint64_t wait = NewSerial();
    SetLastWaitOfThread(0);
    for (;;) {
        // Entries left out of this wait's next poll leave the set too.
        const bool large = scratch.Large() && scratch.epoll.Sync(fds, scratch.serials);
        SetSleeping(scratch.distinct, true);
        const bool look = FirstIndexSet(scratch.handleSignals) < count;
        const std::size_t polled = look ? scratch.socketFds : fds.size();
        const int timeout = look ? 0 : deadline.RemainingMs();
        const int rc = look && !scratch.HasSockets() ? 0
                       : large                       ? scratch.epoll.Wait(fds, timeout)
                                                     : poll(fds.data(), polled, timeout);
        const int err = errno;
        SetSleeping(scratch.distinct, false);
        if (rc < 0 && err != EINTR) {
            SetLastError(Win32ErrorFromErrno(err));
            return WAIT_FAILED;
        }
        for (std::size_t k = scratch.socketFds; rc > 0 && k < polled; ++k) {
            if (fds[k].revents & POLLNVAL) {  // closed while waited on
                SetLastError(ERROR_INVALID_HANDLE);
                return WAIT_FAILED;
            }
        }
        const bool sawSockets = (rc > 0 || (rc == 0 && look)) && scratch.HasSockets();
        if (sawSockets) scratch.sockets.Record(fds, scratch.socketFds, wait);
        const DWORD first = FirstSet(scratch.handleSignals);
        if (first < count) {
            if (sawSockets) SetLastWaitOfThread(wait);
            return WAIT_OBJECT_0 + first;
        }
        if (deadline.IsOver()) return WAIT_TIMEOUT;
    }
}

}  // namespace

DWORD WaitForMultipleObjects(DWORD count, const HANDLE* handles, BOOL waitAll, DWORD milliseconds) {
    if (count == 0 || handles == nullptr || waitAll) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return WAIT_FAILED;
    }
    WaitScratch* const reused = ThreadScratch<WaitScratch>::Get();
    if (!reused) {
        SetLastError(ERROR_NOT_ENOUGH_MEMORY);
        return WAIT_FAILED;
    }
    WaitScratch& scratch = *reused;
    // A wait larger than any before on this thread may find no memory to
    // grow into: it fails, it never throws.
    bool collected = false;
    try {
        collected = scratch.Collect(handles, count);
    } catch (const std::bad_alloc&) {
        SetLastError(ERROR_NOT_ENOUGH_MEMORY);
        return WAIT_FAILED;
    }
    if (!collected) {
        SetLastError(ERROR_INVALID_HANDLE);
        return WAIT_FAILED;
    }
    // Without sockets a look needs no poll() (the socket loop looks at its
    // exit event at every pass).
    if (milliseconds == 0 && !scratch.HasSockets()) return Look(scratch);
    return SleepUntilSet(scratch, milliseconds);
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
