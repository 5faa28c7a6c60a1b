// Threads with waitable handles, recursive mutexes with abandonment, thread
// ids and names.
#include <gtest/gtest.h>
#include <pthread.h>

#include <atomic>
#include <cstring>
#include <string>
#include <thread>

#include "platform/Platform.h"

using namespace win;

namespace {

HANDLE Start(unsigned (*body)(void*), void* arg, unsigned* id = nullptr) {
    const std::uintptr_t h = _beginthreadex(nullptr, 0, body, arg, 0, id);
    EXPECT_NE(h, 0u);
    return reinterpret_cast<HANDLE>(h);
}

// A thread that runs until its event is set, then ends with the given code;
// `left` tells that it no longer touches the gate.
struct Gate {
    HANDLE release = CreateEventW(nullptr, TRUE, FALSE, nullptr);
    HANDLE left = CreateEventW(nullptr, TRUE, FALSE, nullptr);
    unsigned code = 0;
    ~Gate() {
        CloseHandle(release);
        CloseHandle(left);
    }
    static unsigned Body(void* p) {
        auto* gate = static_cast<Gate*>(p);
        WaitForSingleObject(gate->release, INFINITE);
        const unsigned code = gate->code;
        SetEvent(gate->left);
        return code;
    }
};

TEST(PlatformSyncThread, HandleSignalsTheEndAndKeepsTheExitCode) {
    for (unsigned code : {0u, 7u, 0xFFFFFFFFu}) {
        Gate gate;
        gate.code = code;
        HANDLE thread = Start(Gate::Body, &gate);
        DWORD exitCode = 0;
        ASSERT_TRUE(GetExitCodeThread(thread, &exitCode));
        EXPECT_EQ(exitCode, STILL_ACTIVE);
        EXPECT_EQ(WaitForSingleObject(thread, 5), WAIT_TIMEOUT);
        SetEvent(gate.release);
        ASSERT_EQ(WaitForSingleObject(thread, 20000), WAIT_OBJECT_0);
        ASSERT_TRUE(GetExitCodeThread(thread, &exitCode));
        EXPECT_EQ(exitCode, code);
        // Still signalled and still holding the code on a second look.
        EXPECT_EQ(WaitForSingleObject(thread, 0), WAIT_OBJECT_0);
        EXPECT_TRUE(CloseHandle(thread));
    }
}

// Closing the handle of a running thread must neither stop it nor leave it
// touching freed state when it ends (the sanitizer build checks the latter).
// Closing the handle of a running thread must neither stop it nor leave it
// touching freed state when it ends (the sanitizer builds check the latter).
TEST(PlatformSyncThread, HandleClosedWhileTheThreadRuns) {
    Gate gate;
    HANDLE thread = Start(Gate::Body, &gate);
    EXPECT_TRUE(CloseHandle(thread));
    EXPECT_EQ(WaitForSingleObject(gate.left, 0), WAIT_TIMEOUT);
    SetEvent(gate.release);
    EXPECT_EQ(WaitForSingleObject(gate.left, 20000), WAIT_OBJECT_0);
}

TEST(PlatformSyncThread, WaitOnSeveralThreadsReturnsTheOneThatEnded) {
    Gate first, second;
    HANDLE threads[] = {Start(Gate::Body, &first), Start(Gate::Body, &second)};
    SetEvent(second.release);
    EXPECT_EQ(WaitForMultipleObjects(2, threads, FALSE, 20000), WAIT_OBJECT_0 + 1);
    SetEvent(first.release);
    EXPECT_EQ(WaitForSingleObject(threads[0], 20000), WAIT_OBJECT_0);
    EXPECT_EQ(WaitForMultipleObjects(2, threads, FALSE, 0), WAIT_OBJECT_0);
    for (HANDLE h : threads) CloseHandle(h);
}

TEST(PlatformSyncThread, ThreadIdsAreDistinctAndStable) {
    struct Seen {
        std::atomic<DWORD> id{0};
        static unsigned Body(void* p) {
            static_cast<Seen*>(p)->id = GetCurrentThreadId();
            return 0;
        }
    } seen[2];
    unsigned reported[2] = {0, 0};
    for (int i = 0; i < 2; ++i) {
        HANDLE h = Start(Seen::Body, &seen[i], &reported[i]);
        ASSERT_EQ(WaitForSingleObject(h, 20000), WAIT_OBJECT_0);
        CloseHandle(h);
        EXPECT_EQ(seen[i].id.load(), reported[i]);
    }
    const DWORD self = GetCurrentThreadId();
    EXPECT_EQ(GetCurrentThreadId(), self);
    EXPECT_NE(self, 0u);
    EXPECT_NE(self, 0xFFFFFFFFu);
    EXPECT_NE(reported[0], reported[1]);
    EXPECT_NE(reported[0], self);
    EXPECT_NE(reported[1], self);
}

TEST(PlatformSyncThread, RefusesUnsupportedStarts) {
    auto body = [](void*) -> unsigned { return 0; };
    int dummy;
    EXPECT_EQ(_beginthreadex(nullptr, 0, body, nullptr, 4 /* suspended */, nullptr), 0u);
    EXPECT_EQ(_beginthreadex(&dummy, 0, body, nullptr, 0, nullptr), 0u);
    EXPECT_EQ(_beginthreadex(nullptr, 0, nullptr, nullptr, 0, nullptr), 0u);
    DWORD code;
    HANDLE event = CreateEventW(nullptr, TRUE, FALSE, nullptr);
    EXPECT_FALSE(GetExitCodeThread(event, &code));
    EXPECT_EQ(GetLastError(), ERROR_INVALID_HANDLE);
    CloseHandle(event);
}

TEST(PlatformSyncThread, NamesGoToTheSystemCutToWhatItKeeps) {
    struct Named {
        const char* name;
        std::string seen;
        static unsigned Body(void* p) {
            auto* named = static_cast<Named*>(p);
            SetCurrentThreadName(named->name);
            char buffer[64] = {};
            pthread_getname_np(pthread_self(), buffer, sizeof buffer);
            named->seen = buffer;
            return 0;
        }
    } cases[] = {{"CZunSockThread", ""}, {"CZunShaperThread", ""}, {"x", ""}};
    const std::string expected[] = {"CZunSockThread", "CZunShaperThrea", "x"};
    for (int i = 0; i < 3; ++i) {
        HANDLE h = Start(Named::Body, &cases[i]);
        ASSERT_EQ(WaitForSingleObject(h, 20000), WAIT_OBJECT_0);
        CloseHandle(h);
        EXPECT_EQ(cases[i].seen, expected[i]);
    }
}

// Runs `action` on a thread of its own and returns its result.
template <class F>
DWORD OnOtherThread(F action) {
    struct Call {
        F* action;
        DWORD result;
        static unsigned Body(void* p) {
            auto* call = static_cast<Call*>(p);
            call->result = (*call->action)();
            return 0;
        }
    } call{&action, 0};
    HANDLE h = Start(Call::Body, &call);
    EXPECT_EQ(WaitForSingleObject(h, 20000), WAIT_OBJECT_0);
    CloseHandle(h);
    return call.result;
}

TEST(PlatformSyncMutex, RecursiveAndExclusive) {
    HANDLE mutex = CreateMutexW(nullptr, FALSE, nullptr);
    ASSERT_NE(mutex, nullptr);
    auto tryOther = [mutex] {
        const DWORD r = WaitForSingleObject(mutex, 0);
        if (r == WAIT_OBJECT_0) ReleaseMutex(mutex);
        return r;
    };
    EXPECT_EQ(WaitForSingleObject(mutex, 0), WAIT_OBJECT_0);
    EXPECT_EQ(WaitForSingleObject(mutex, INFINITE), WAIT_OBJECT_0);
    EXPECT_EQ(OnOtherThread(tryOther), WAIT_TIMEOUT);
    EXPECT_EQ(OnOtherThread([mutex] { return WaitForSingleObject(mutex, 5); }), WAIT_TIMEOUT);
    EXPECT_TRUE(ReleaseMutex(mutex));
    EXPECT_EQ(OnOtherThread(tryOther), WAIT_TIMEOUT);  // still held once
    EXPECT_TRUE(ReleaseMutex(mutex));
    EXPECT_EQ(OnOtherThread(tryOther), WAIT_OBJECT_0);
    EXPECT_TRUE(CloseHandle(mutex));
}

TEST(PlatformSyncMutex, InitialOwnerHoldsIt) {
    HANDLE mutex = CreateMutexW(nullptr, TRUE, nullptr);
    ASSERT_NE(mutex, nullptr);
    EXPECT_EQ(OnOtherThread([mutex] { return WaitForSingleObject(mutex, 0); }), WAIT_TIMEOUT);
    EXPECT_TRUE(ReleaseMutex(mutex));
    EXPECT_FALSE(ReleaseMutex(mutex));
    EXPECT_TRUE(CloseHandle(mutex));
}

TEST(PlatformSyncMutex, ReleaseByANonHolderFails) {
    HANDLE mutex = CreateMutexW(nullptr, FALSE, nullptr);
    auto release = [mutex]() -> DWORD {
        SetLastError(0);
        return ReleaseMutex(mutex) ? 0 : GetLastError();
    };
    EXPECT_EQ(release(), ERROR_NOT_OWNER);  // nobody holds it
    ASSERT_EQ(WaitForSingleObject(mutex, 0), WAIT_OBJECT_0);
    EXPECT_EQ(OnOtherThread(release), ERROR_NOT_OWNER);  // another thread holds it
    EXPECT_EQ(release(), 0u);
    CloseHandle(mutex);
}

TEST(PlatformSyncMutex, HolderThatEndsAbandonsIt) {
    // Taken twice and never released, by a thread of the layer's (abandoned
    // by the time its handle is signalled) or of the standard library's
    // (once it has ended).
    for (const bool layerThread : {true, false}) {
        SCOPED_TRACE(layerThread ? "layer thread" : "std::thread");
        HANDLE mutex = CreateMutexW(nullptr, FALSE, nullptr);
        auto holdTwice = [mutex] { return WaitForSingleObject(mutex, 0) + WaitForSingleObject(mutex, 0); };
        if (layerThread) {
            EXPECT_EQ(OnOtherThread(holdTwice), WAIT_OBJECT_0);
        } else {
            std::thread(holdTwice).join();
        }
        EXPECT_EQ(WaitForSingleObject(mutex, 0), WAIT_ABANDONED);
        // The new owner holds it once, whatever depth the old one had.
        EXPECT_EQ(OnOtherThread([mutex] { return WaitForSingleObject(mutex, 0); }), WAIT_TIMEOUT);
        EXPECT_TRUE(ReleaseMutex(mutex));
        EXPECT_EQ(WaitForSingleObject(mutex, 0), WAIT_OBJECT_0);  // usable again, not abandoned
        EXPECT_TRUE(ReleaseMutex(mutex));
        CloseHandle(mutex);
    }
}

// A thread that ends holding several, taken in any order, abandons each; a
// mutex it took and released stays as it was.
TEST(PlatformSyncMutex, HolderThatEndsAbandonsEveryMutexItStillHolds) {
    HANDLE mutexes[4];
    for (HANDLE& m : mutexes) m = CreateMutexW(nullptr, FALSE, nullptr);
    OnOtherThread([&mutexes] {
        for (HANDLE m : mutexes) WaitForSingleObject(m, 0);
        ReleaseMutex(mutexes[2]);
        WaitForSingleObject(mutexes[0], 0);  // deeper: still one abandonment
        return DWORD(0);
    });
    const DWORD expected[] = {WAIT_ABANDONED, WAIT_ABANDONED, WAIT_OBJECT_0, WAIT_ABANDONED};
    for (int i = 0; i < 4; ++i) {
        EXPECT_EQ(WaitForSingleObject(mutexes[i], 0), expected[i]) << i;
        EXPECT_TRUE(ReleaseMutex(mutexes[i]));
        EXPECT_FALSE(ReleaseMutex(mutexes[i]));
        CloseHandle(mutexes[i]);
    }
}

}  // namespace
