// Manual-reset events and the wait functions over them.
#include <gtest/gtest.h>

#include <thread>
#include <vector>

#include "platform/Platform.h"

using namespace win;

namespace {

// Closes the handles a test made, whatever the test's outcome.
class Handles {
public:
    ~Handles() {
        for (HANDLE h : m_List) CloseHandle(h);
    }
    HANDLE Event(bool initial) {
        HANDLE h = CreateEventW(nullptr, TRUE, initial, nullptr);
        EXPECT_NE(h, nullptr);
        m_List.push_back(h);
        return h;
    }

private:
    std::vector<HANDLE> m_List;
};

TEST(PlatformSyncWait, EventIsManualReset) {
    Handles handles;
    HANDLE ev = handles.Event(false);
    EXPECT_EQ(WaitForSingleObject(ev, 0), WAIT_TIMEOUT);
    ASSERT_TRUE(SetEvent(ev));
    ASSERT_TRUE(SetEvent(ev));  // setting twice changes nothing
    // A manual-reset event stays signalled through any number of waits.
    for (int i = 0; i < 3; ++i) EXPECT_EQ(WaitForSingleObject(ev, 0), WAIT_OBJECT_0);
    ASSERT_TRUE(ResetEvent(ev));
    EXPECT_EQ(WaitForSingleObject(ev, 0), WAIT_TIMEOUT);
    ASSERT_TRUE(ResetEvent(ev));
    EXPECT_EQ(WaitForSingleObject(ev, 0), WAIT_TIMEOUT);
    EXPECT_EQ(WaitForSingleObject(handles.Event(true), 0), WAIT_OBJECT_0);
}

#ifndef _WIN32
// What the Linux layer cannot provide; Windows has all of it.
TEST(PlatformSyncWait, RefusesWhatItCannotProvide) {
    struct Case {
        void* attributes;
        BOOL manual;
        const WCHAR* name;
    } cases[] = {{nullptr, FALSE, nullptr}, {nullptr, TRUE, u"name"}, {&cases, TRUE, nullptr}};
    for (const Case& c : cases) {
        SetLastError(0);
        EXPECT_EQ(CreateEventW(c.attributes, c.manual, FALSE, c.name), nullptr);
        EXPECT_EQ(GetLastError(), ERROR_INVALID_PARAMETER);
    }
}
#endif

TEST(PlatformSyncWait, ReturnsTheLowestSignalledIndex) {
    Handles handles;
    std::vector<HANDLE> list;
    for (int i = 0; i < 6; ++i) list.push_back(handles.Event(false));
    struct Case {
        std::vector<int> set;
        DWORD expected;
    } cases[] = {{{4, 2}, 2}, {{5}, 5}, {{0, 5}, 0}, {{3, 1, 4}, 1}};
    for (const Case& c : cases) {
        for (HANDLE h : list) ResetEvent(h);
        for (int i : c.set) SetEvent(list[i]);
        EXPECT_EQ(WaitForMultipleObjects(DWORD(list.size()), list.data(), FALSE, 0), WAIT_OBJECT_0 + c.expected);
        EXPECT_EQ(WaitForMultipleObjects(DWORD(list.size()), list.data(), FALSE, INFINITE), WAIT_OBJECT_0 + c.expected);
    }
}

// The event loop fills empty slots with one never-signalled event and makes a
// slot fire at once with one always-signalled event, many times over.
TEST(PlatformSyncWait, RepeatedHandlesInManySlots) {
    Handles handles;
    HANDLE never = handles.Event(false);
    HANDLE always = handles.Event(true);
    // Above the 64 handles a Windows wait allows, where the layer allows it.
    const DWORD count = MAXIMUM_WAIT_OBJECTS < 200 ? MAXIMUM_WAIT_OBJECTS : 200;
    for (DWORD target : {DWORD(0), DWORD(63), DWORD(64), count - 1}) {
        if (target >= count) continue;
        std::vector<HANDLE> list(count, never);
        EXPECT_EQ(WaitForMultipleObjects(count, list.data(), FALSE, 0), WAIT_TIMEOUT);
        for (DWORD i = target; i < count; i += 7) list[i] = always;
        EXPECT_EQ(WaitForMultipleObjects(count, list.data(), FALSE, 1000), WAIT_OBJECT_0 + target);
    }
}

// A registry-shaped wait over many events, each followed by two slots of the
// never-signalled one: every event is watched, whichever its place, in a
// wait that sleeps, after smaller and larger waits of the same thread.
TEST(PlatformSyncWait, EveryEventOfALargeWaitWakesIt) {
    Handles handles;
    HANDLE never = handles.Event(false);
    std::vector<HANDLE> events;
    // As many as one wait holds: 64 handles on Windows.
    const DWORD most = MAXIMUM_WAIT_OBJECTS / 3 < 1000 ? MAXIMUM_WAIT_OBJECTS / 3 : 1000;
    for (DWORD i = 0; i < most; ++i) events.push_back(handles.Event(false));
    for (std::size_t size : {std::size_t(10), events.size(), std::size_t(3)}) {
        std::vector<HANDLE> list;
        for (std::size_t i = 0; i < size; ++i) list.insert(list.end(), {events[i], never, never});
        for (std::size_t target : {std::size_t(0), size / 2, size - 1}) {
            std::thread setter([&] {
                std::this_thread::sleep_for(std::chrono::milliseconds(5));
                SetEvent(events[target]);
            });
            EXPECT_EQ(WaitForMultipleObjects(DWORD(list.size()), list.data(), FALSE, 20000), WAIT_OBJECT_0 + 3 * target)
                << size << " " << target;
            setter.join();
            ResetEvent(events[target]);
        }
    }
}

TEST(PlatformSyncWait, TimeOutsEndWithWaitTimeout) {
    Handles handles;
    HANDLE list[] = {handles.Event(false), handles.Event(false)};
    for (DWORD ms : {0u, 5u, 50u}) {
        EXPECT_EQ(WaitForMultipleObjects(2, list, FALSE, ms), WAIT_TIMEOUT) << ms;
        EXPECT_EQ(WaitForSingleObject(list[1], ms), WAIT_TIMEOUT) << ms;
    }
}

TEST(PlatformSyncWait, SetEventFromAnotherThreadWakesTheWait) {
    Handles handles;
    HANDLE list[] = {handles.Event(false), handles.Event(false), handles.Event(false)};
    for (int target = 0; target < 3; ++target) {
        for (HANDLE h : list) ResetEvent(h);
        int written = 0;
        std::thread setter([&] {
            written = target + 1;  // ordered before the waiter's read by the event
            Sleep(5);
            SetEvent(list[target]);
        });
        // The time-out only bounds a broken wait; the event ends it.
        const DWORD result = WaitForMultipleObjects(3, list, FALSE, 20000);
        setter.join();
        EXPECT_EQ(result, WAIT_OBJECT_0 + DWORD(target));
        EXPECT_EQ(written, target + 1);
    }
}

// Two threads hand a turn back and forth through two events: a set that
// races with the other thread going to sleep must never be lost.
TEST(PlatformSyncWait, PingPongNeverLosesAWakeup) {
    Handles handles;
    HANDLE ping = handles.Event(false), pong = handles.Event(false), idle = handles.Event(false);
    const int rounds = 2000;
    int answered = 0;
    std::thread partner([&] {
        for (int i = 0; i < rounds; ++i) {
            if (WaitForSingleObject(ping, 10000) != WAIT_OBJECT_0) return;
            ResetEvent(ping);
            ++answered;
            SetEvent(pong);
        }
    });
    int completed = 0;
    for (int i = 0; i < rounds; ++i) {
        SetEvent(ping);
        HANDLE list[] = {idle, pong};  // an unset event in front
        if (WaitForMultipleObjects(2, list, FALSE, 10000) != WAIT_OBJECT_0 + 1) break;
        ResetEvent(pong);
        ++completed;
    }
    partner.join();
    EXPECT_EQ(completed, rounds);
    EXPECT_EQ(answered, rounds);
}

#ifndef _WIN32
// The Linux layer's refusals. On Windows a mutex among several handles and
// INVALID_HANDLE_VALUE (the process itself) are valid, and a null array is an
// access violation.
TEST(PlatformSyncWait, BadInputFails) {
    Handles handles;
    HANDLE ev = handles.Event(true);
    HANDLE mutex = CreateMutexW(nullptr, FALSE, nullptr);
    ASSERT_NE(mutex, nullptr);
    struct Case {
        std::vector<HANDLE> list;
        BOOL waitAll;
        DWORD error;
    } cases[] = {
        {{}, FALSE, ERROR_INVALID_PARAMETER},         {{ev, ev}, TRUE, ERROR_INVALID_PARAMETER},
        {{ev, nullptr}, FALSE, ERROR_INVALID_HANDLE}, {{INVALID_HANDLE_VALUE, ev}, FALSE, ERROR_INVALID_HANDLE},
        {{ev, mutex}, FALSE, ERROR_INVALID_HANDLE},
    };
    for (const Case& c : cases) {
        SetLastError(0);
        EXPECT_EQ(WaitForMultipleObjects(DWORD(c.list.size()), c.list.data(), c.waitAll, 0), WAIT_FAILED);
        EXPECT_EQ(GetLastError(), c.error);
    }
    EXPECT_EQ(WaitForMultipleObjects(1, nullptr, FALSE, 0), WAIT_FAILED);
    EXPECT_EQ(WaitForSingleObject(nullptr, 0), WAIT_FAILED);
    EXPECT_FALSE(SetEvent(mutex));
    EXPECT_FALSE(ResetEvent(nullptr));
    EXPECT_FALSE(CloseHandle(nullptr));
    EXPECT_FALSE(CloseHandle(INVALID_HANDLE_VALUE));
    EXPECT_TRUE(CloseHandle(mutex));
}
#endif

}  // namespace
