/*
 * Checks a lock that reports its depth, take count and reference count, a recursive mutex, and the
 * helper that stores counted references in a slot. The single-thread tests follow the exact
 * counter values; the others use helper threads, ordered by events where a step must come first.
 * The exclusion tests have three threads update one unprotected number, so a lost update shows in
 * the total.
 */
#include "base/Win32Lock.h"
#include "base/AssignRef.h"

#include <gtest/gtest.h>

#include <atomic>
#include <functional>
#include <memory>
#include <vector>

#include "BodyThread.h"
#include "base/Reference.h"

namespace {

// The member order matters: the tests fill it by position, so {2, 2, 3} means depth 2, count 2 and
// three references.
struct Counters {
    int depth, count, ref;
};

// The three values are read one after another, so they belong together only while no other thread
// takes or releases the lock.
Counters Read(const CZunWin32Lock& lock) { return {lock.GetDepth(), lock.GetCount(), lock.GetRefCount()}; }

void ExpectCounters(const CZunWin32Lock& lock, Counters want) {
    EXPECT_EQ(lock.GetDepth(), want.depth);
    EXPECT_EQ(lock.GetCount(), want.count);
    EXPECT_EQ(lock.GetRefCount(), want.ref);
}

// An event the test sets once; threads wait on it with a generous limit.
class Signal {
public:
    // Manual reset and initially unset: once set it stays set, so a Set that comes before the Wait
    // is not lost.
    Signal() : m_h(win::CreateEventW(nullptr, win::TRUE, win::FALSE, nullptr)) {}
    ~Signal() { win::CloseHandle(m_h); }
    void Set() { win::SetEvent(m_h); }
    // False after 60 seconds, so a stuck thread fails the test instead of hanging it.
    bool Wait() { return win::WaitForSingleObject(m_h, 60000) == win::WAIT_OBJECT_0; }

private:
    win::HANDLE m_h;
};

// Runs `body` on three threads at once and waits for them all.
void RunOnThreeThreads(const std::function<void()>& body) {
    std::vector<std::unique_ptr<BodyThread>> threads;
    for (int t = 0; t < 3; ++t) {
        threads.push_back(std::make_unique<BodyThread>([&](BodyThread&) -> win::DWORD {
            body();
            return 0;
        }));
        ASSERT_TRUE(threads.back()->Create());
    }
    // The threads use `body` by reference, so they must end before this function returns.
    for (auto& t : threads) t->StopAndWait();
}

TEST(Win32Lock, NestedTakesNeedAsManyReleases) {
    CZunWin32Lock lock;
    EXPECT_EQ(lock.Lock(), 0u);
    EXPECT_EQ(lock.Lock(), 0u);
    // A new lock has one reference, and each take adds another: 1 + 2 = 3. UnLock then returns the
    // depth that is left, 1 and after that 0.
    ExpectCounters(lock, {2, 2, 3});
    EXPECT_EQ(lock.UnLock(), 1);
    EXPECT_EQ(lock.UnLockF(__FILE__, __LINE__), 0);
    ExpectCounters(lock, {0, 0, 1});
}

TEST(Win32Lock, ReleaseByNonHolderIsRefusedAndChangesNothing) {
    CZunWin32Lock lock;
    EXPECT_EQ(lock.UnLock(), -1);  // nobody holds it
    ExpectCounters(lock, {0, 0, 1});

    Signal held, done;
    BodyThread holder([&](BodyThread&) -> win::DWORD {
        lock.Lock();
        held.Set();
        done.Wait();
        // The result of the release becomes the exit code, which the test compares with 0 below.
        return win::DWORD(lock.UnLock());
    });
    ASSERT_TRUE(holder.Create());
    // Without this wait the release below could run before the holder has the lock, and would test
    // the unheld case again.
    ASSERT_TRUE(held.Wait());
    Counters before = Read(lock);
    EXPECT_EQ(lock.UnLock(), -1);
    ExpectCounters(lock, before);
    done.Set();
    holder.StopAndWait();
    EXPECT_EQ(holder.ExitCode(), 0u);  // the holder's own release still worked
    ExpectCounters(lock, {0, 0, 1});
}

TEST(Win32Lock, LockOfEndedHolderIsTakenOverWithDepthReset) {
    CZunWin32Lock lock;
    BodyThread holder([&](BodyThread&) -> win::DWORD {
        lock.Lock();
        lock.Lock();
        return 0;  // ends holding it twice
    });
    ASSERT_TRUE(holder.Create());
    holder.StopAndWait();

    // The ended thread left count 2 and three references. This take adds one to each, giving 3 and
    // 4, while the depth becomes 1.
    EXPECT_EQ(lock.Lock(), 0u);
    // The dead holder's takes stay counted; only the depth starts afresh.
    ExpectCounters(lock, {1, 3, 4});
    EXPECT_EQ(lock.UnLock(), 0);

    // Starts at a value that fails the check, in case the thread never gets the lock.
    int taken = -1;
    BodyThread other([&](BodyThread&) -> win::DWORD {
        taken = int(lock.Lock());
        return win::DWORD(lock.UnLock());
    });
    ASSERT_TRUE(other.Create());
    EXPECT_TRUE(other.StopThread(60000));
    EXPECT_EQ(taken, 0);
    EXPECT_EQ(other.ExitCode(), 0u);
}

TEST(Win32Lock, ReleaseOfLastReferenceDeletesTheLock) {
    CZunWin32Lock* lock = new CZunWin32Lock;
    lock->Lock();
    // Gives up the creator's reference, so the one added by the take is the last. The UnLock below
    // drops it, and the lock must not be touched after that.
    lock->ReleaseRefHeld();
    EXPECT_EQ(lock->UnLock(), -1);  // deleted: a leak would show in the sanitizer build
}

TEST(Win32Lock, GlobalSocketLockIsOneSharedLockThatReleasesNeverDelete) {
    CZunWin32Lock& lock = GlobalSocketLock();
    EXPECT_EQ(&lock, &GlobalSocketLock());
    // One more than a new lock has, so balanced takes and releases bring the count back to 2 and
    // never to zero.
    EXPECT_EQ(lock.GetRefCount(), 2);
    EXPECT_EQ(lock.Lock(), 0u);
    EXPECT_EQ(lock.UnLock(), 0);
    EXPECT_EQ(lock.GetRefCount(), 2);
}

TEST(Win32Lock, ExcludesOtherThreads) {
    long total = 0;
    RunOnThreeThreads([&] {
        for (int i = 0; i < 20000; ++i) {
            CZunLockGuard guard(GlobalSocketLock());
            // Read and write are separate steps on a plain long, so two threads inside at once
            // could overwrite each other's addition.
            long seen = total;
            total = seen + 1;
        }
    });
    EXPECT_EQ(total, 60000);
}

TEST(RefMutex, IsRecursiveAndExcludesOtherThreads) {
    CZunRefMutex& mutex = ReferenceLock();
    EXPECT_EQ(&mutex, &ReferenceLock());
    long total = 0;
    RunOnThreeThreads([&] {
        for (int i = 0; i < 20000; ++i) {
            CZunRefMutexGuard outer(mutex);
            // A second take by the same thread: a mutex that was not recursive would block here.
            CZunRefMutexGuard inner(mutex);
            long seen = total;
            total = seen + 1;
        }
    });
    EXPECT_EQ(total, 60000);
}

// Counts its living objects through the shared counter. The private destructor keeps the tests
// from deleting a record directly, so it can only go through its reference count.
class Record : public CZunReference {
public:
    explicit Record(std::atomic<int>* alive) : m_pAlive(alive) { ++*m_pAlive; }

private:
    ~Record() override { --*m_pAlive; }
    std::atomic<int>* m_pAlive;
};

TEST(AssignRef, SlotTakesNewReferenceAndDropsOld) {
    std::atomic<int> alive{0};
    Record* a = new Record(&alive);
    Record* b = new Record(&alive);
    Record* slot = nullptr;

    AssignRef(slot, a);
    EXPECT_EQ(slot, a);
    // One reference from the creation and one from the slot.
    EXPECT_EQ(a->RefCount(), 2);

    AssignRef(slot, slot);  // the same object survives its own reassignment
    EXPECT_EQ(a->RefCount(), 2);

    // Leaves the slot as the only owner of a, so the next assignment must destroy it.
    a->Release();
    AssignRef(slot, b);
    EXPECT_EQ(slot, b);
    EXPECT_EQ(alive, 1);  // a went with the slot's reference
    EXPECT_EQ(b->RefCount(), 2);

    AssignRef(slot, nullptr);
    EXPECT_EQ(slot, nullptr);
    EXPECT_EQ(b->RefCount(), 1);
    b->Release();
    EXPECT_EQ(alive, 0);
}

TEST(AssignRef, ConcurrentSwapsAndCopiesKeepEveryRecordAliveWhileHeld) {
    std::atomic<int> alive{0};
    Record* slot = nullptr;
    AssignRef(slot, new Record(&alive));
    // The slot keeps the only reference to the first record.
    slot->Release();
    RunOnThreeThreads([&] {
        for (int i = 0; i < 3000; ++i) {
            Record* mine = new Record(&alive);
            AssignRef(slot, mine);
            mine->Release();
            Record* copy = nullptr;
            // Reading the slot and adding the reference must act as one step; otherwise another
            // thread could swap the record out and destroy it in between.
            AssignRef(copy, slot);
            AssignRef(copy, nullptr);
        }
    });
    // Of 1 + 3 * 3000 = 9001 records, only the one stored last is left.
    EXPECT_EQ(alive, 1);
    AssignRef(slot, nullptr);
    EXPECT_EQ(alive, 0);
}

}  // namespace
