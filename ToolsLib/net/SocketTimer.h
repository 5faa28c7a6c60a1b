// Periodic timers of a socket thread, in microseconds of the library clock.
// A timer is attached to one registry, which keeps it in its timer list and,
// while it is scheduled, in its timer heap; the registry's loop calls
// OnTimer() on its own thread once the timer is due.
#pragma once
#include <atomic>
#include <cstdint>

#include "base/DList.h"
#include "base/TimerHeap.h"

class CZunFdSockets;

class CZunSocketTimer : public CZunDLink {
public:
    explicit CZunSocketTimer(std::int64_t interval = 0) : m_Interval(interval) {}
    virtual ~CZunSocketTimer() { Stop(); }
    CZunSocketTimer(const CZunSocketTimer&) = delete;
    CZunSocketTimer& operator=(const CZunSocketTimer&) = delete;

    virtual void OnTimer() = 0;

    // Attaches the timer to `registry` (leaving any other first). An active
    // timer is scheduled there: at once when its due time has passed. On the
    // registry's loop thread (or before its loop runs).
    void Attach(CZunFdSockets* registry);
    // Starts the timer `interval` microseconds from now (0: the current
    // interval; 0 or less then leaves it stopped). Wake modes: 0 never wakes
    // the registry's loop, 1 wakes it unless this is a restart of an active
    // timer that does not shorten its interval, 2 always wakes it. Callable
    // from any thread: it works under the library lock.
    void Start(std::int64_t interval, int wakeMode);
    // Stops and detaches the timer; it keeps its interval. On the loop thread
    // of the registry it is attached to (or while no thread runs that loop).
    void Stop();

    bool IsActive() const { return m_bActive; }
    // Ends the timer from inside its own OnTimer (a one-shot), on the loop
    // thread and without the lock: unlike Stop it leaves the timer attached,
    // and its registry throws the heap entry away when it comes up.
    void EndFromOnTimer() { m_bActive = false; }
    // Due time on the library clock, -1 when not scheduled.
    std::int64_t GetDue() const { return m_Due; }
    // True while the registry's heap holds an entry for the timer.
    bool IsScheduled() const { return m_HeapNode != nullptr; }

private:
    // The registry schedules, re-arms and drops the timer's heap entry.
    friend class CZunFdSockets;

    void Schedule();
    // The timer's entry in its registry's heap: m_HeapNode is set exactly
    // while the heap holds the entry, and these two calls alone change
    // either. Both run under the library lock. Enqueue schedules the attached
    // timer at m_Due, in place of any entry it had; Dequeue takes its entry
    // out, if it has one.
    void Enqueue();
    void Dequeue();

    // Cleared by Stop and EndFromOnTimer.
    std::atomic<bool> m_bActive{false};

public:
    std::int64_t m_Interval;
    CZunFdSockets* m_pFdSockets = nullptr;

private:
    // Under the library lock.
    std::int64_t m_Due = 0;
    CZunTimerHeap::Entry* m_HeapNode = nullptr;
};

// A timer that calls its owner's OnTimer(id), so that one object can own
// several timers told apart by their ids.
template <class T>
class CZunSockTimerT : public CZunSocketTimer {
public:
    CZunSockTimerT(T* owner, int id, std::int64_t interval = 0)
        : CZunSocketTimer(interval), m_pOwner(owner), m_Id(id) {}

    void OnTimer() override { m_pOwner->OnTimer(m_Id); }

    T* const m_pOwner;
    const int m_Id;
};
