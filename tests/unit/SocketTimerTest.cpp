// Socket timers: the wait bound they put on a pass, their wake modes, the
// dispatch (re-armed before the call, no catch-up, exceptions dropped,
// one-shot use, stops inside other timers) and attaching and stopping.
#include <gtest/gtest.h>

#include <functional>
#include <optional>
#include <thread>
#include <vector>

#include "LoopSockets.h"
#include "errors/SocketErrors.h"
#include "net/SockLib.h"

namespace {

// A timer whose behaviour each test supplies as a function, with a count of the calls it got.
class ScriptedTimer : public CZunSocketTimer {
public:
    void OnTimer() override {
        // Counted before the body runs, so a call whose body throws is still counted; the
        // exception cases rely on that.
        ++ticks;
        // Calling an empty std::function throws, so a timer without a body must skip the call.
        if (body) body();
    }
    int ticks = 0;
    std::function<void()> body;
};

// WakeModes and TimerExceptions derive from this fixture and inherit its suite set-up, so each of
// those suites creates and deletes a library of its own.
struct SocketTimers : loop::LoopFixture {
    // One library for the suite: its clock is what timers count in.
    static void SetUpTestSuite() { g_pSockLib = new CZunSockLib; }
    static void TearDownTestSuite() {
        delete g_pSockLib;
        g_pSockLib = nullptr;
    }
    // Lets `ms` pass, so that timers with shorter intervals are due.
    static void Pass(win::DWORD ms = 3) { win::Sleep(ms); }
};

// One row for WaitBoundUs, in microseconds. An empty untilDueUs means that no timer is scheduled,
// while zero or a negative value means that one is already due.
struct BoundCase {
    std::int64_t timeoutUs;
    std::optional<std::int64_t> untilDueUs;
    bool lookOnly;
    std::int64_t expectedUs;
};

class WaitBound : public ::testing::TestWithParam<BoundCase> {};

TEST_P(WaitBound, NextTimerBoundsTheWaitRoundedUpToItsMillisecondAndALookWaitsNot) {
    const BoundCase& c = GetParam();
    EXPECT_EQ(CZunFdSockets::WaitBoundUs(c.timeoutUs, c.untilDueUs, c.lookOnly), c.expectedUs);
}

// The results follow from the time until due, raised to at least 0, plus 998, and cut to the
// time-out. So 5000 gives 5998, -40000 gives 998 (0 whole milliseconds), and 9500 gives 10498,
// which the time-out cuts to 10000. With 0x7FFFFFFF the sum no longer fits 32 bits, so it has to
// be formed in 64. A look gives 0 whether or not there is a timer.
INSTANTIATE_TEST_SUITE_P(Cases, WaitBound,
                         ::testing::Values(BoundCase{20000000, 5000, false, 5998},  // 5 ms
                                           BoundCase{20000000, 0, false, 998},      // due: a poll
                                           BoundCase{20000000, -40000, false, 998},
                                           BoundCase{20000000, 0x7FFFFFFF, false, 20000000},
                                           BoundCase{10000, 20000, false, 10000},  // the time-out is shorter
                                           BoundCase{10000, 9500, false, 10000}, BoundCase{500, 100, false, 500},
                                           BoundCase{0, 5000, false, 0},
                                           BoundCase{20000000, std::nullopt, false, 20000000},  // no timer
                                           BoundCase{20000000, std::nullopt, true, 0},          // a mode changed
                                           BoundCase{20000000, 5000, true, 0}));

TEST_F(SocketTimers, TimerDueIn5msIsTheEarliestDueTime) {
    EXPECT_EQ(registry->UntilEarliestTimerUs(), std::nullopt);
    ScriptedTimer timer;
    timer.Attach(registry);
    timer.Start(5000, 0);
    const std::optional<std::int64_t> untilDue = registry->UntilEarliestTimerUs();
    ASSERT_TRUE(untilDue);
    // The clock has only moved on since Start, so at most the full interval is left; it is above 0
    // as long as under 5 ms went by between the two calls.
    EXPECT_LE(*untilDue, 5000);
    EXPECT_GT(*untilDue, 0);
}

TEST_F(SocketTimers, TimerThatClearedActiveNoLongerBoundsTheWaitAndLosesItsEntry) {
    ScriptedTimer timer;
    timer.Attach(registry);
    timer.Start(5000, 0);
    timer.EndFromOnTimer();
    // Ending the timer only clears its active flag. This query finds the stale entry and drops it,
    // so the two checks below must come after it.
    EXPECT_EQ(registry->UntilEarliestTimerUs(), std::nullopt);
    EXPECT_FALSE(timer.IsScheduled());
    EXPECT_EQ(registry->m_TimerHeap.Count(), 0);
}

// The timer is first started with activeInterval, if that is not 0, and then again with interval
// and wakeMode; woken is what the second start alone must do.
struct WakeCase {
    std::int64_t activeInterval;  // 0: not started
    std::int64_t interval;
    int wakeMode;
    bool woken;
};

class WakeModes : public SocketTimers, public ::testing::WithParamInterface<WakeCase> {};

TEST_P(WakeModes, StartWakesTheLoopUnlessItDoesNotShortenAnActiveTimer) {
    ScriptedTimer timer;
    timer.Attach(registry);
    if (GetParam().activeInterval) timer.Start(GetParam().activeInterval, 0);
    // Clears any signal left by Attach or the first Start, so that Woken answers for the second
    // Start only.
    win::ResetEvent(thread.m_hWakeEvent);
    timer.Start(GetParam().interval, GetParam().wakeMode);
    EXPECT_EQ(Woken(), GetParam().woken);
    // An interval of 0 keeps the timer as it was: active after a first start, idle without one. A
    // negative interval leaves it idle.
    EXPECT_EQ(timer.IsActive(), GetParam().interval > 0 || (GetParam().interval == 0 && GetParam().activeInterval));
}

// Mode 0 does not wake. Mode 1 wakes for an idle timer or a shorter interval (500 after 1000), but
// not for an equal or longer one. Mode 2 wakes even for the same 1000, yet not when the start
// leaves the timer idle (-5, or 0 on an idle timer).
INSTANTIATE_TEST_SUITE_P(Cases, WakeModes,
                         ::testing::Values(WakeCase{0, 1000, 1, true}, WakeCase{0, 1000, 0, false},
                                           WakeCase{1000, 1000, 1, false}, WakeCase{1000, 0, 1, false},
                                           WakeCase{1000, 2000, 1, false}, WakeCase{1000, 500, 1, true},
                                           WakeCase{1000, 1000, 2, true}, WakeCase{0, -5, 2, false},
                                           WakeCase{0, 0, 2, false}));

TEST_F(SocketTimers, StartOfOneMicrosecondWakesARunningLoopAtOnce) {
    // The loop waits up to 20 s; only the wake brings the timer's call sooner.
    CZunSockThread running(nullptr);
    new loop::UdpSocket(running.GetFdSockets(), Track());
    peers::Event called;
    ScriptedTimer timer;
    timer.body = [&] {
        timer.EndFromOnTimer();
        win::SetEvent(called);
    };
    timer.Attach(running.GetFdSockets());
    ASSERT_TRUE(running.Create());
    timer.Start(1, 1);
    // The limit is half of the loop's 20 s wait, so a call that came only with the loop's own
    // time-out would normally be too late to pass.
    EXPECT_EQ(peers::WaitOn(called, 10000), win::WAIT_OBJECT_0);
    running.PostCmd(CZunSockThread::SCmd::eExit, nullptr);
    // The thread has to be over before the locals go, because the timer's body refers to both the
    // timer and the event.
    EXPECT_EQ(win::WaitForSingleObject(running.GetThreadHandle(), 10000), win::WAIT_OBJECT_0);
    timer.Stop();
}

TEST_F(SocketTimers, TimerThatClearsActiveInOnTimerIsNotCalledAgain) {
    ScriptedTimer timer;
    timer.body = [&] { timer.EndFromOnTimer(); };
    timer.Attach(registry);
    timer.Start(1000, 0);
    // Each pause of 3 ms outlasts the 1 ms interval, so a timer that was still active would be
    // called in all three rounds.
    for (int i = 0; i < 3; ++i) {
        Pass();
        registry->ProcessTimers();
    }
    EXPECT_EQ(timer.ticks, 1);
    registry->UntilEarliestTimerUs();  // throws the stale entry away
    EXPECT_FALSE(timer.IsScheduled());
}

TEST_F(SocketTimers, TimerStoppedInsideAnotherTimersCallIsNotCalled) {
    ScriptedTimer first, second;
    first.body = [&] { second.Stop(); };
    first.Attach(registry);
    second.Attach(registry);
    first.Start(1000, 0);
    second.Start(1000, 0);  // due after the first
    // Both timers are due when the single dispatch begins, so only the Stop inside the first call
    // can keep the second from running.
    Pass();
    registry->ProcessTimers();
    EXPECT_EQ(first.ticks, 1);
    EXPECT_EQ(second.ticks, 0);
    EXPECT_EQ(second.m_pFdSockets, nullptr);
    EXPECT_FALSE(second.IsActive());
}

TEST_F(SocketTimers, LongOnTimerGetsNoCatchUpCalls) {
    ScriptedTimer timer;
    timer.body = [] { win::Sleep(20); };  // twenty periods long
    timer.Attach(registry);
    timer.Start(1000, 0);
    for (int dispatch = 1; dispatch <= 3; ++dispatch) {
        Pass();
        // Read before the dispatch, because the next due time is set before the body sleeps. After
        // 20 ms of sleep, a due time 1 ms ahead would already have passed.
        const std::int64_t dispatchStart = g_pSockLib.load()->Now();
        registry->ProcessTimers();
        EXPECT_EQ(timer.ticks, dispatch);
        EXPECT_GT(timer.GetDue(), dispatchStart);  // missed periods skipped, not owed
    }
}

struct ThrowCase {
    const char* what;
    std::function<void()> body;
};

class TimerExceptions : public SocketTimers, public ::testing::WithParamInterface<ThrowCase> {};

// An exception that escaped ProcessTimers would fail the test at once. The second tick shows that
// the throwing call did not cost the timer its place in the schedule.
TEST_P(TimerExceptions, ExceptionFromOnTimerIsDroppedAndTheTimerRunsOn) {
    ScriptedTimer timer;
    timer.body = GetParam().body;
    timer.Attach(registry);
    timer.Start(1000, 0);
    for (int i = 0; i < 2; ++i) {
        Pass();
        registry->ProcessTimers();
    }
    EXPECT_EQ(timer.ticks, 2) << GetParam().what;
    EXPECT_TRUE(timer.IsActive());
}

// The thrown types are unrelated, so a handler for one of them would not do. Even eExitThread is
// dropped here and does not leave the dispatch.
INSTANTIATE_TEST_SUITE_P(Cases, TimerExceptions,
                         ::testing::Values(ThrowCase{"int", [] { throw 1; }},
                                           ThrowCase{"text", [] { throw "text"; }},
                                           ThrowCase{"socket error", [] { RaiseSocketError("timer"); }},
                                           ThrowCase{"exit", [] { throw eExitThread(); }}));

// A socket that owns two timers told apart by their ids.
class TimedSocket : public loop::UdpSocket {
public:
    TimedSocket(CZunFdSockets* registry, loop::Seen& seen, std::vector<int>& ids)
        : UdpSocket(registry, seen), m_Ids(ids), m_Fast(this, 4), m_Closing(this, 9) {
        m_Fast.Attach(registry);
        m_Closing.Attach(registry);
    }
    // The id is recorded first, because the close raised for id 9 ends with this socket deleted.
    void OnTimer(int id) {
        m_Ids.push_back(id);
        if (id == 9) RaiseSockClose(this);
    }
    // Refers to the test's own vector, so the ids can still be read once the socket is gone.
    std::vector<int>& m_Ids;
    CZunSockTimerT<TimedSocket> m_Fast;
    CZunSockTimerT<TimedSocket> m_Closing;
};

TEST_F(SocketTimers, OwnerTimersCallTheirOwnerWithTheirIdsAndACloseDeletesTheOwner) {
    loop::Seen& seen = Track();
    std::vector<int> ids;
    auto* s = new TimedSocket(registry, seen, ids);
    s->m_Fast.Start(1000, 0);
    Pass();
    registry->ProcessTimers();
    EXPECT_EQ(ids, std::vector<int>{4});
    s->m_Closing.Start(1000, 0);
    Pass();
    registry->ProcessTimers();
    // The fast timer still runs and may come due in the same dispatch, so the ids are {4, 9} or
    // {4, 4, 9}. Only the last one is certain. From here on s may not be used, as the close has
    // deleted it.
    ASSERT_GE(ids.size(), 2u);
    EXPECT_EQ(ids.back(), 9);
    EXPECT_TRUE(seen.deleted);  // its timers left the heap with it
    EXPECT_EQ(registry->m_TimerHeap.Count(), 0);
    EXPECT_TRUE(registry->m_Timers.IsEmpty());
}

TEST_F(SocketTimers, TimerStartedBeforeAttachRunsOnlyOnceAttached) {
    ScriptedTimer timer;
    timer.Start(1000, 1);
    EXPECT_TRUE(timer.IsActive());
    EXPECT_FALSE(timer.IsScheduled());
    Pass();
    registry->ProcessTimers();
    EXPECT_EQ(timer.ticks, 0);
    // Attach is what schedules a timer that is already active. The pause that follows is longer
    // than the interval, so the timer is due whether its time counts from Start or from Attach.
    timer.Attach(registry);
    EXPECT_TRUE(timer.IsActive());
    EXPECT_TRUE(timer.IsScheduled());
    Pass();
    registry->ProcessTimers();
    EXPECT_EQ(timer.ticks, 1);
}

TEST_F(SocketTimers, StopDetachesAndKeepsTheInterval) {
    ScriptedTimer timer;
    timer.Attach(registry);
    timer.Start(1000, 0);
    timer.Stop();
    EXPECT_FALSE(timer.IsActive());
    EXPECT_EQ(timer.m_pFdSockets, nullptr);
    EXPECT_EQ(timer.m_Interval, 1000);
    // Attached timers and scheduled entries are kept apart, in m_Timers and m_TimerHeap, and Stop
    // has to clear the timer from both.
    EXPECT_TRUE(registry->m_Timers.IsEmpty());
    EXPECT_EQ(registry->m_TimerHeap.Count(), 0);
    Pass();
    registry->ProcessTimers();
    EXPECT_EQ(timer.ticks, 0);
}

// Restarts on another thread while the loop's thread stops the timer: each
// restart sees the timer attached or not, never half of it (the sanitizer
// build reports the unguarded read of the owner; here it could call through
// a null owner), and a stopped timer is left in no heap.
TEST_F(SocketTimers, StartOnAnotherThreadWhileTheLoopStopsIt) {
    ScriptedTimer timer;
    for (int round = 0; round < 300; ++round) {
        timer.Attach(registry);
        // Mode 2 wakes the loop even when the interval gets no shorter, so every restart of an
        // attached timer needs its owner, the pointer that Stop clears meanwhile.
        std::thread other([&] {
            for (int i = 0; i < 50; ++i) timer.Start(1000 + i, 2);
        });
        timer.Stop();
        // Joined before the checks: a failed ASSERT returns from the test, and destroying a thread
        // that is still joinable ends the program.
        other.join();
        ASSERT_EQ(timer.m_pFdSockets, nullptr);
        ASSERT_EQ(registry->m_TimerHeap.Count(), 0);
    }
}

// The timer outlives the registry here, so the registry must clear the timer's pointer to it, or a
// later Start or Stop would reach a destroyed object.
TEST_F(SocketTimers, RegistryDestructionDetachesItsTimers) {
    ScriptedTimer timer;
    {
        CZunSockThread other(nullptr);
        timer.Attach(other.GetFdSockets());
        timer.Start(1000, 0);
    }
    EXPECT_EQ(timer.m_pFdSockets, nullptr);
    EXPECT_FALSE(timer.IsActive());
}

TEST_F(SocketTimers, WithoutLibraryTimersAreNeverDue) {
    CZunSockLib* library = g_pSockLib;
    g_pSockLib = nullptr;
    ScriptedTimer timer;
    timer.Attach(registry);
    timer.Start(1000, 0);
    // Without a clock the due time is -1, which must be read as no due time and not as one long
    // past; otherwise the dispatch below would call the timer.
    EXPECT_EQ(timer.GetDue(), -1);
    Pass();
    registry->ProcessTimers();
    EXPECT_EQ(timer.ticks, 0);
    // Put back for the later tests and for the suite's tear-down, which deletes it. The checks
    // above are EXPECTs, which do not return early and so cannot skip this line.
    g_pSockLib = library;
}

TEST_F(SocketTimers, LibraryClockCountsMicrosecondsForwardOnly) {
    CZunSockLib& library = *g_pSockLib.load();
    const std::int64_t before = library.Now();
    win::Sleep(20);
    const std::int64_t after = library.Now();
    // One millisecond of slack allows for a sleep that ends slightly early.
    EXPECT_GE(after - before, 19000);
    EXPECT_EQ(library.m_LastMicros, after);
    std::int64_t last = after;
    for (int i = 0; i < 1000; ++i) {
        const std::int64_t now = library.Now();
        // Equal readings are allowed, since two calls can fall within the same microsecond.
        ASSERT_GE(now, last);
        last = now;
    }
}

}  // namespace
