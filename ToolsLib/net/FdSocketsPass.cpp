// The loop pass: snapshot, wait bound, handle slots, wait, delivery.
#include <algorithm>

#include "base/Win32Lock.h"
#include "net/FdSockets.h"
#include "net/SockThread.h"
#include "net/Socket.h"
#include "net/WaitEvents.h"

namespace {

bool IsSignalled(win::HANDLE handle) { return win::WaitForSingleObject(handle, 0) == win::WAIT_OBJECT_0; }

}  // namespace

int CZunFdSockets::Select() {
    AssertInLoopThread("CZunFdSockets::Select");
    std::uint64_t n = 0;
    if (!TakeSnapshot(n)) return -1;
    win::WSASetLastError(0);
    const std::int64_t timeoutUs = std::int64_t(m_Timeout.m_Seconds) * 1000000 + m_Timeout.m_Micros;
    const std::int64_t waitUs = WaitBoundUs(timeoutUs, UntilEarliestTimerUs(), m_bDirty);
    m_bDirty = false;
    FillHandles(n);
    const int result = Wait(n, waitUs);
    if (result < 0) return -1;
    if (result <= 1) win::ResetEvent(m_pThread->m_hWakeEvent);
    // Every handle below the one that ended the wait was found not signalled:
    // the sockets whose slots all lie there had no network event recorded.
    const std::uint64_t quiet = result >= 2 ? std::uint64_t(result - 2) / 3 : 0;
    bool readDelivered = false;
    for (std::uint64_t i = 0; i < n; ++i) Deliver(m_SnapSockets[i], i < quiet, readDelivered);
    return result >= 2 ? 1 : 0;
}

bool CZunFdSockets::TakeSnapshot(std::uint64_t& n) {
    n = m_Sockets.Count();
    if (n > m_SnapSockets.Count()) {
        // Beyond the first 20 sockets the arrays double, so that the wait is
        // not limited to 64 handles.
        const int sockets = int(std::max(n, 2 * m_SnapSockets.Count()));
        if (!m_SnapSockets.Resize(sockets) || !m_SnapModes.Resize(sockets) || !m_Handles.Resize(2 + 3 * sockets))
            return false;
    }
    // The sockets that had events in the last pass go last: the busy ones
    // then end the wait at a high index, and the idle ones below it are quiet.
    std::uint64_t front = 0, back = n;
    for (const auto& entry : m_Sockets) {
        const std::uint64_t i = entry.m_Key->m_EventPass == m_Pass ? --back : front++;
        m_SnapSockets[i] = entry.m_Key;
        m_SnapModes[i] = entry.m_Value;
    }
    ++m_Pass;
    return true;
}

void CZunFdSockets::FillHandles(std::uint64_t n) {
    m_Handles[0] = m_Handles[1] = m_pThread->m_hWakeEvent;
    for (std::uint64_t i = 0; i < n; ++i) FillSocketSlots(i);
}

void CZunFdSockets::FillSocketSlots(std::uint64_t i) {
    CZunSocket* s = m_SnapSockets[i];
    const int mode = m_SnapModes[i];
    win::HANDLE* slots = &m_Handles[3 * i + 2];
    // A socket whose event could not be created never receives events.
    win::HANDLE event = s->m_hEvent ? s->m_hEvent : NeverSignalledEvent();
    slots[0] = event;
    slots[1] = slots[2] = NeverSignalledEvent();
    if (mode & CZunSocket::eReserved) {
        slots[0] = NeverSignalledEvent();
        return;
    }
    if (!s->m_pTcp) return;
    CZunStreamSocketView::SQuota quota;
    {
        CZunLockGuard guard(GlobalSocketLock());
        quota = s->m_pTcp->GetQuota();
    }
    FillStreamSlots(slots, event, mode, quota);
}

void CZunFdSockets::FillStreamSlots(win::HANDLE slots[3], win::HANDLE socketEvent, int mode,
                                    const CZunStreamSocketView::SQuota& quota) {
    using S = CZunSocket;
    const win::HANDLE never = NeverSignalledEvent();
    const win::HANDLE always = AlwaysSignalledEvent();
    const bool readReady = (mode & S::eRead) && (mode & S::eReadReady);
    const bool writeReady = (mode & S::eWrite) && (mode & S::eWriteReady);
    slots[0] = socketEvent;
    slots[1] = slots[2] = never;
    if (quota.m_Recv == 0 && quota.m_Send == 0) {
        // Throttled both ways: wait for either limiter's quota.
        slots[0] = never;
        slots[1] = quota.m_hSendEvent;
        slots[2] = quota.m_hRecvEvent;
    } else if (quota.m_Recv == 0) {
        slots[2] = quota.m_hRecvEvent;
        if (!(mode & S::eWrite) || (mode & S::eWriteReady)) slots[0] = never;
        if (writeReady) slots[0] = always;
    } else if (quota.m_Send == 0) {
        slots[1] = quota.m_hSendEvent;
        if (!(mode & (S::eRead | S::eExcept)) || (mode & S::eReadReady)) slots[0] = never;
        if (readReady) slots[0] = always;
    } else if (readReady || writeReady) {
        slots[0] = always;
    }
}

int CZunFdSockets::Wait(std::uint64_t n, std::int64_t waitUs) {
    const win::DWORD count = win::DWORD(3 * n + 2);
    const win::DWORD result =
        win::WaitForMultipleObjects(count, m_Handles.GetPtr(), win::FALSE, win::DWORD(waitUs / 1000));
    // Past 258 handles, WAIT_TIMEOUT is an index too: its handle tells which
    // it is. (Nothing here can be abandoned, so WAIT_ABANDONED_0 and above
    // are indices.)
    if (result == win::WAIT_TIMEOUT && !(count > win::WAIT_TIMEOUT && IsSignalled(m_Handles[win::WAIT_TIMEOUT])))
        return 0;
    if (result >= count) return -1;  // WAIT_FAILED
    return int(result);
}
