// The registry's side of its timers: the wait bound of a pass and the
// dispatch of due timers.
#include <algorithm>

#include "net/FdSockets.h"
#include "net/SockLib.h"
#include "net/SocketTimer.h"

std::int64_t CZunFdSockets::WaitBoundUs(std::int64_t timeoutUs, std::optional<std::int64_t> untilDueUs,
                                        bool lookOnly) {
    if (lookOnly) return 0;
    if (!untilDueUs) return timeoutUs;
    std::int64_t bound = std::max<std::int64_t>(timeoutUs - kTimerSlackUs, 0);
    const std::int64_t untilDue = std::min<std::int64_t>(*untilDueUs, 0x3FFFFFFF);
    if (untilDue < bound) bound = std::max<std::int64_t>(untilDue, 0);
    // The slack rounds a wait up to the timer's millisecond, not below it.
    return std::min(timeoutUs, bound + kTimerSlackUs);
}

std::optional<std::int64_t> CZunFdSockets::UntilEarliestTimerUs() {
    CZunSockLib* lib = g_pSockLib;
    if (!lib) return std::nullopt;
    const std::int64_t now = lib->Now();
    CZunSockLibLock guard(lib);
    // Timers ended from inside OnTimer leave their entries behind.
    while (CZunTimerHeap::Entry* top = m_TimerHeap.Top()) {
        if (top->m_pTimer->m_bActive) return top->m_Due - now;
        top->m_pTimer->Dequeue();
    }
    return std::nullopt;
}

void CZunFdSockets::ProcessTimers() {
    AssertInLoopThread("CZunFdSockets::ProcessTimers");
    CZunSockLib* lib = g_pSockLib;
    if (!lib) return;
    // Each timer is re-armed beyond t1 before it runs, so it runs at most
    // once per dispatch.
    const std::int64_t t1 = lib->Now() + 1;
    while (RunDueTimer(lib, t1)) {
    }
}

bool CZunFdSockets::RunDueTimer(CZunSockLib* lib, std::int64_t t1) {
    CZunSocketTimer* timer;
    {
        CZunSockLibLock guard(lib);
        CZunTimerHeap::Entry* top = m_TimerHeap.Top();
        if (!top || top->m_Due > t1) return false;
        timer = top->m_pTimer;
        timer->Dequeue();
        // An inactive timer's entry is dropped; one restarted meanwhile is
        // scheduled already.
        if (!timer->m_bActive || t1 < timer->m_Due) return true;
        // Missed periods are skipped, not caught up.
        timer->m_Due += timer->m_Interval;
        if (timer->m_Due <= t1) timer->m_Due = t1 + 1;
        if (timer->m_pFdSockets == this) timer->Enqueue();
    }
    try {
        timer->OnTimer();
    } catch (...) {
        // An error that carries the timer's owner deletes it as it goes.
    }
    return true;
}
