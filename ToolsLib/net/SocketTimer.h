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

    // The timer's entry in its registry's heap: m_HeapNode is set exactly
    // while the heap holds the entry, and these two calls alone change
    // either. Both run under the library lock. Enqueue schedules the attached
    // timer at m_Due, in place of any entry it had; Dequeue takes its entry
    // out, if it has one. Stop dequeues at once; a timer ended by clearing
    // m_bActive is dequeued by its registry when its entry comes up.
    void Enqueue();
    void Dequeue();

    // Cleared by Stop, or by the owner's OnTimer directly to make the timer
    // a one-shot; its heap entry is then thrown away when it comes up.
    std::atomic<bool> m_bActive{false};
    std::int64_t m_Interval;
    CZunFdSockets* m_pFdSockets = nullptr;
    // Due time on the library clock, -1 when not scheduled; under the library lock.
    std::int64_t m_Due = 0;
    CZunTimerHeap::Entry* m_HeapNode = nullptr;

private:
    void Schedule();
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
