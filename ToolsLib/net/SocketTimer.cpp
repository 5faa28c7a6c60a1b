#include "net/SocketTimer.h"

#include "net/FdSockets.h"
#include "net/SockLib.h"
#include "net/SockThread.h"

void CZunSocketTimer::Attach(CZunFdSockets* registry) {
    registry->AssertInLoopThread("CZunSocketTimer::Attach");
    const bool active = m_bActive;
    Stop();
    registry->m_Timers.AddAtEnd(this);
    m_pFdSockets = registry;
    if (!active) return;
    // A timer started before it was attached is scheduled now.
    m_bActive = true;
    Schedule();
}

void CZunSocketTimer::Schedule() {
    CZunSockLib* lib = g_pSockLib;
    if (!lib) {
        m_Due = -1;
        return;
    }
    CZunSockLibLock guard(lib);
    const std::int64_t now = lib->Now();
    if (m_Due == -1 || m_Due < now) m_Due = now + m_Interval;
    Enqueue();
}

void CZunSocketTimer::Enqueue() {
    Dequeue();
    m_HeapNode = m_pFdSockets->m_TimerHeap.Insert(m_Due, this);
}

void CZunSocketTimer::Dequeue() {
    if (!m_HeapNode) return;
    m_pFdSockets->m_TimerHeap.RemoveAt(m_HeapNode);
    m_HeapNode = nullptr;
}

void CZunSocketTimer::Start(std::int64_t interval, int wakeMode) {
    bool keepsDue;  // a restart that does not shorten the interval needs no wake
    // Read under the lock: a Stop on the loop thread may detach the timer
    // as soon as it is released.
    CZunFdSockets* owner;
    {
        CZunSockLib* lib = g_pSockLib;
        CZunSockLibLock guard(lib);
        owner = m_pFdSockets;
        keepsDue = m_bActive && (interval == 0 || interval >= m_Interval);
        if (interval != 0) m_Interval = interval;
        if (m_Interval <= 0) {
            m_bActive = false;
            return;
        }
        m_Due = lib ? lib->Now() + m_Interval : -1;
        if (owner && lib) Enqueue();
        m_bActive = true;
    }
    // The wake makes the loop recompute its wait for the new due time.
    if (wakeMode > 1 || (wakeMode == 1 && !keepsDue)) {
        if (owner) owner->GetThread()->Wake();
    }
}

// Under the lock as a whole: a Start on another thread reads the owner and
// the active flag under it.
void CZunSocketTimer::Stop() {
    CZunSockLibLock guard(g_pSockLib);
    if (m_pFdSockets) {
        m_pFdSockets->AssertInLoopThread("CZunSocketTimer::Stop");
        Unlink();
        Dequeue();
        m_pFdSockets = nullptr;
    }
    m_bActive = false;
}
