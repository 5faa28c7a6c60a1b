// The socket registry of one socket thread: the table from each registered
// socket to its fd mode, the timers attached to it, and the loop pass that
// waits on every socket's event and delivers the notifications.
//
// Thread rule: the registry, its sockets and its timer list belong to the
// thread that runs its loop. Every call below runs there, or while no thread
// runs the loop (registration at start-up, deletion after the end); the
// timer heap alone is shared, under the library lock. Every build checks
// the rule at each changing call.
#pragma once
#include <cstdint>
#include <optional>

#include "base/DList.h"
#include "base/Ptr.h"
#include "base/TimerHeap.h"
#include "base/UnivHash.h"
#include "net/StreamSocketView.h"
#include "platform/Platform.h"

class CZunSockLib;
class CZunSocket;
class CZunSocketTimer;
class CZunSockThread;

class CZunFdSockets {
public:
    // The longest wait of one pass.
    struct STimeout {
        int m_Seconds;
        int m_Micros;
    };

    // Slots that a registry starts with; they grow with the sockets.
    static constexpr int kInitialSockets = 20;
    // The sockets one registry can hold: each takes three slots of the one
    // wait of a pass, beside two of the thread's own. Where a wait is not
    // bounded, neither is a registry.
    static constexpr std::uint64_t kMaxSockets = (std::uint64_t(win::MAXIMUM_WAIT_OBJECTS) - 2) / 3;
    // Extra wait bound that keeps a pass from waking just before its timer.
    static constexpr std::int64_t kTimerSlackUs = 998;

    // Throws "Data alloc in CZunFdSockets::CZunFdSockets()" when its arrays
    // cannot be had.
    explicit CZunFdSockets(CZunSockThread* pThread);
    // Detaches the timers still attached; registered sockets are not deleted.
    virtual ~CZunFdSockets();
    CZunFdSockets(const CZunFdSockets&) = delete;
    CZunFdSockets& operator=(const CZunFdSockets&) = delete;

    // Aborts with the name of `call` when the thread rule is broken, in
    // every build.
    void AssertInLoopThread(const char* call) const;

    // Adds or replaces the socket's entry with `mode`; no event selection.
    // Throws "CZunFdSockets::AddSocket(): one registry holds at most 20
    // sockets" for a socket beyond kMaxSockets (20 where a wait takes 64).
    void AddSocket(CZunSocket* s, int mode);
    void RemoveSocket(CZunSocket* s);
    // Applies a change word to a registered socket's mode and selects the
    // network events the new mode calls for. Always true.
    bool ChangeFdMode(CZunSocket* s, int change);
    // The socket's mode; 0 when it has no entry.
    int GetMode(CZunSocket* s) const;
    // Stores a mode as it is, without event selection.
    void StoreMode(CZunSocket* s, int mode);
    bool IsRegistered(CZunSocket* s) const { return m_Sockets.Find(s) == 0; }
    std::uint64_t GetSocketCount() const { return m_Sockets.Count(); }

    // One loop pass: 1 when a socket's handle ended the wait, 0 for the wake
    // event or the time-out, -1 when the wait failed.
    int Select();
    // Runs the timers that are due.
    void ProcessTimers();
    // Deletes every registered socket.
    void DeleteAllSockets();

    // Microseconds until the earliest active timer is due (negative when
    // overdue), none without one; inactive timers' entries met on the way are
    // dropped from the heap.
    std::optional<std::int64_t> UntilEarliestTimerUs();

    // The mode-change rule: bits 8 to 12 of `change` clear bits 0 to 4,
    // bits 24 to 28 clear bits 16 to 20; the clear requests are not stored.
    static int MergeFdMode(int mode, int change);
    // The network events a mode selects.
    static win::LONG EventsForMode(int mode, bool stream);
    // The wait of one pass in microseconds: the longest wait `timeoutUs`,
    // bounded by the earliest timer (due in `untilDueUs`, if any) and rounded
    // up to its millisecond; 0 when the pass is only to look at what holds
    // (`lookOnly`: a mode change since the last pass).
    static std::int64_t WaitBoundUs(std::int64_t timeoutUs, std::optional<std::int64_t> untilDueUs, bool lookOnly);
    // The three wait slots of a stream socket from its mode and its limiters'
    // quotas: a direction without quota waits for its limiter, a direction
    // known to be ready makes the wait return at once.
    static void FillStreamSlots(win::HANDLE slots[3], win::HANDLE socketEvent, int mode,
                                const CZunStreamSocketView::SQuota& quota);

    CZunSockThread* GetThread() const { return m_pThread; }

    STimeout m_Timeout = {20, 0};
    // Timers attached to this registry; touched by its loop thread only.
    CZunDList<CZunSocketTimer> m_Timers;
    // Scheduled timers by due time; under the library lock. Only the timers'
    // own Enqueue and Dequeue put entries in or take them out.
    CZunTimerHeap m_TimerHeap;

private:
    // Selects `events` for the socket and wakes the loop when they call for it.
    void SelectEvents(CZunSocket* s, win::LONG events);
    bool TakeSnapshot(std::uint64_t& n);
    void FillHandles(std::uint64_t n);
    void FillSocketSlots(std::uint64_t i);
    int Wait(std::uint64_t n, std::int64_t waitUs);

    // Delivery of one socket's network events in a pass: the stream rules,
    // then error, read, close, write and connect, each step finding the
    // socket gone if an earlier one deleted it. A `quiet` socket's handles
    // were not signalled in the pass's wait.
    using SEvents = win::WSANETWORKEVENTS;
    void Deliver(CZunSocket* s, bool quiet, bool& readDelivered);
    static void ApplyStreamRules(CZunSocket* s, int& mode, SEvents& events);
    void DeliverError(CZunSocket* s, const SEvents& events);
    void DeliverRead(CZunSocket* s, const SEvents& events, bool& readDelivered);
    void DeliverClose(CZunSocket* s, const SEvents& events, bool readDelivered);
    void DeliverWrite(CZunSocket* s, const SEvents& events);
    void DeliverConnect(CZunSocket* s, const SEvents& events);
    // True when the socket is registered with `bits` all set in its mode.
    bool HasMode(CZunSocket* s, int bits) const;

    // Takes the earliest entry due by t1 off the heap and runs its timer if
    // it is still active; false when nothing is due.
    bool RunDueTimer(CZunSockLib* lib, std::int64_t t1);

    bool m_bDirty = false;
    std::uint64_t m_Pass = 0;
    CZunUnivHash_New<CZunSocket*, int> m_Sockets;
    CZunPtr<CZunSocket*> m_SnapSockets;
    CZunPtr<int> m_SnapModes;
    CZunPtr<win::HANDLE> m_Handles;
    CZunSockThread* const m_pThread;
};
