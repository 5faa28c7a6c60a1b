// Socket threads: how they end (empty registry, exit command, exit event,
// thrown errors and their exit codes) and how a child's end reaches its
// parent, which deletes it.
#include <gtest/gtest.h>

#include <atomic>
#include <functional>

#include "LoopSockets.h"
#include "base/Win32Lock.h"
#include "errors/SocketErrors.h"

namespace {

constexpr win::DWORD kBoundMs = 10000;  // only ends a broken wait

// Meaningful only after Ended() returned true, since a running thread yields STILL_ACTIVE.
win::DWORD ExitCode(const CZunThread& thread) {
    win::DWORD code = 0;
    EXPECT_TRUE(win::GetExitCodeThread(thread.GetThreadHandle(), &code));
    return code;
}

// A thread handle becomes signalled when the thread ends. With `ms` 0 this only polls, which lets
// a test assert that a thread is still running.
bool Ended(const CZunThread& thread, win::DWORD ms = kBoundMs) {
    return win::WaitForSingleObject(thread.GetThreadHandle(), ms) == win::WAIT_OBJECT_0;
}

struct SockThread : ::testing::Test {
    peers::WinsockSession session;
    // Sockets write into these records, so they need stable addresses: a deque keeps references to
    // its elements valid when more are appended. As a fixture member it also outlives the threads
    // and sockets of the test body.
    std::deque<loop::Seen> records;
};

TEST_F(SockThread, ThreadWithEmptyRegistryEndsWithZero) {
    CZunSockThread thread(nullptr);
    ASSERT_TRUE(thread.Create());
    ASSERT_TRUE(Ended(thread));
    EXPECT_EQ(ExitCode(thread), 0u);
}

// The socket is there to keep the loop alive, because a thread with an empty registry ends by
// itself with the same code 0. The exit command makes the thread delete its sockets before it
// ends.
TEST_F(SockThread, ExitCommandEndsARunningThreadAndDeletesItsSockets) {
    CZunSockThread thread(nullptr);
    records.emplace_back();
    new loop::UdpSocket(thread.GetFdSockets(), records.back());
    ASSERT_TRUE(thread.Create());
    EXPECT_FALSE(Ended(thread, 0));
    thread.PostCmd(CZunSockThread::SCmd::eExit, nullptr);
    ASSERT_TRUE(Ended(thread));
    EXPECT_EQ(ExitCode(thread), 0u);
    EXPECT_TRUE(records.back().deleted);
    EXPECT_TRUE(thread.m_bExiting);
}

TEST_F(SockThread, ExitEventEndsARunningThreadWithFour) {
    CZunSockThread thread(nullptr);
    records.emplace_back();
    new loop::UdpSocket(thread.GetFdSockets(), records.back());
    ASSERT_TRUE(thread.Create());
    // Requests the exit without waiting. The loop may be blocked on its sockets, so the command
    // below wakes it to notice the event.
    thread.StopThread(0);
    thread.PostCmd(0, nullptr);  // a command of no type only wakes the loop
    ASSERT_TRUE(Ended(thread));
    EXPECT_EQ(ExitCode(thread), 4u);
    EXPECT_FALSE(records.back().deleted);  // the destructor deletes it
}

// A thread whose step throws what the test gives it.
class ThrowingThread : public CZunSockThread {
public:
    explicit ThrowingThread(std::function<void()> body) : CZunSockThread(nullptr), m_Body(std::move(body)) {}
    // Returning false ends the loop normally, which is the "return" case with code 0. Otherwise
    // the body throws and the return is not reached.
    bool Step() override {
        m_Body();
        return false;
    }

private:
    std::function<void()> m_Body;
};

struct ExitCase {
    const char* what;
    std::function<void()> body;
    win::DWORD code;
};

class ExitCodes : public SockThread, public ::testing::WithParamInterface<ExitCase> {};

TEST_P(ExitCodes, WhatEndsTheLoopGivesTheExitCode) {
    ThrowingThread thread(GetParam().body);
    ASSERT_TRUE(thread.Create());
    ASSERT_TRUE(Ended(thread));
    EXPECT_EQ(ExitCode(thread), GetParam().code) << GetParam().what;
}

// Each kind of thrown value has its own code: text 1, a socket error 2, an int 3. eExitThread
// gives 4, the same code as a thread ended by its exit event.
INSTANTIATE_TEST_SUITE_P(
    Cases, ExitCodes,
    ::testing::Values(ExitCase{"return", [] {}, 0}, ExitCase{"text", [] { throw "text"; }, 1},
                      ExitCase{"XTOOError", [] { RaiseSocketError("x"); }, 2},
                      ExitCase{"int", [] { throw 7; }, 3}, ExitCase{"eExitThread", [] { throw eExitThread(); }, 4}));

// Reports its own destruction through a flag owned by the test. The flag is atomic because the
// parent's thread may run the destructor while the test thread reads it, and it must outlive the
// child.
class TrackedChild : public CZunSockThread {
public:
    TrackedChild(CZunSockThread* parent, std::atomic<bool>& deleted) : CZunSockThread(parent), m_Deleted(deleted) {}
    ~TrackedChild() override { m_Deleted = true; }

private:
    std::atomic<bool>& m_Deleted;
};

// The list is walked under the global lock, as threads link and unlink their children while others
// run.
bool IsChildOf(CZunSockThread& parent, CZunSockThread* child) {
    CZunLockGuard guard(GlobalSocketLock());
    for (CZunSockThread* c = parent.m_Children.GetFirst(); c; c = parent.m_Children.GetNext(c))
        if (c == child) return true;
    return false;
}

// The exit command ends the child, the child's end reaches the parent, and the parent deletes it.
// Only then has the parent neither socket nor child, so it ends with 0. Waiting for the parent
// therefore also waits for the deletion, and `child` must not be used after the command is posted.
TEST_F(SockThread, ParentRunsWhileItsChildLivesAndDeletesTheChildThatEnded) {
    CZunSockThread parent(nullptr);  // no socket: only the child keeps it running
    std::atomic<bool> childDeleted{false};
    auto* child = new TrackedChild(&parent, childDeleted);
    records.emplace_back();
    new loop::UdpSocket(child->GetFdSockets(), records.back());
    EXPECT_EQ(child->m_pParent, &parent);
    EXPECT_TRUE(IsChildOf(parent, child));
    ASSERT_TRUE(parent.Create());
    ASSERT_TRUE(child->Create());
    EXPECT_FALSE(Ended(parent, 200));
    child->PostCmd(CZunSockThread::SCmd::eExit, nullptr);
    ASSERT_TRUE(Ended(parent));
    EXPECT_TRUE(childDeleted);
    EXPECT_TRUE(records.back().deleted);
    EXPECT_TRUE(parent.m_Children.IsEmpty());
    EXPECT_EQ(ExitCode(parent), 0u);
}

// Deleting the parent clears the child's back pointer while the child is still running. With no
// parent left to delete it, the child belongs to the test, which waits for its end first.
TEST_F(SockThread, ChildOutlivingItsParentEndsWithoutReportingToIt) {
    auto* parent = new CZunSockThread(nullptr);
    std::atomic<bool> childDeleted{false};
    auto* child = new TrackedChild(parent, childDeleted);
    records.emplace_back();
    new loop::UdpSocket(child->GetFdSockets(), records.back());
    ASSERT_TRUE(child->Create());
    delete parent;
    EXPECT_EQ(child->m_pParent, nullptr);
    child->PostCmd(CZunSockThread::SCmd::eExit, nullptr);
    ASSERT_TRUE(Ended(*child));  // its report would have gone to the deleted parent
    EXPECT_EQ(ExitCode(*child), 0u);
    delete child;
    EXPECT_TRUE(childDeleted);
}

// The child is linked on creation, before it is started, and its destructor takes it off the
// parent's list.
TEST_F(SockThread, NewChildThreadIsLinkedToItsParent) {
    CZunSockThread parent(nullptr);
    CZunSockThread* child = parent.NewChildThread();
    EXPECT_EQ(child->m_pParent, &parent);
    EXPECT_TRUE(IsChildOf(parent, child));
    delete child;
    EXPECT_TRUE(parent.m_Children.IsEmpty());
}

// The thread rule of a registry: its loop work belongs to the thread running
// the loop, and to any thread while none runs it.
TEST_F(SockThread, LoopWorkBelongsToTheRunningLoopThreadOnly) {
    auto* thread = new CZunSockThread(nullptr);
    EXPECT_TRUE(thread->MayRunLoopWork());  // start-up: not started yet
    records.emplace_back();
    auto* s = new loop::UdpSocket(thread->GetFdSockets(), records.back());
    // -1 means the read handler has not run yet; 1 and 0 are the answer it got on the loop thread.
    std::atomic<int> onLoopThread{-1};
    // Set before Create(), so the loop thread cannot see a half-assigned handler.
    s->onRead = [&] {
        onLoopThread = thread->MayRunLoopWork() ? 1 : 0;
        s->Take();
        return 0;
    };
    ASSERT_TRUE(thread->Create());
    EXPECT_FALSE(thread->MayRunLoopWork());  // named the loop's before it runs
    peers::Socket sender{peers::BoundUdp()};
    ASSERT_EQ(peers::SendTo(sender, s->m_Socket, "x"), 1);
    // Waits at most 1000 times 10 ms, about ten seconds. On a timeout the value is still -1 and
    // the next check fails.
    for (int i = 0; i < 1000 && onLoopThread < 0; ++i) win::Sleep(10);
    EXPECT_EQ(onLoopThread, 1);
    EXPECT_FALSE(thread->MayRunLoopWork());  // this thread, while the loop runs
    thread->PostCmd(CZunSockThread::SCmd::eExit, nullptr);
    ASSERT_TRUE(Ended(*thread));
    EXPECT_TRUE(thread->MayRunLoopWork());  // the end: the loop is over
    delete thread;
}

struct IdleTimer : CZunSocketTimer {
    void OnTimer() override {}
};

// Checked in every build, the optimised one too.
TEST_F(SockThread, ChecksAbortARegistryCallFromAnotherThreadWhileTheLoopRuns) {
    // This style runs the test binary anew for each death test instead of only forking, which
    // matters because the body starts a thread.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    const struct {
        void (*call)(CZunFdSockets*);
        const char* report;
    } cases[] = {
        {[](CZunFdSockets* registry) {
             IdleTimer timer;
             timer.Attach(registry);
         },
         "CZunSocketTimer::Attach called off the loop thread of its registry"},
        {[](CZunFdSockets* registry) { registry->ProcessTimers(); },
         "CZunFdSockets::ProcessTimers called off the loop thread of its registry"},
    };
    for (const auto& c : cases) {
        // The body runs in a child process, so neither its thread nor its record reaches this one.
        // The socket keeps the loop running while the test thread makes the forbidden call. The
        // report is matched as a regular expression against what the dying process wrote to
        // stderr.
        EXPECT_DEATH(
            {
                CZunSockThread thread(nullptr);
                records.emplace_back();
                new loop::UdpSocket(thread.GetFdSockets(), records.back());
                thread.Create();
                c.call(thread.GetFdSockets());
            },
            c.report);
    }
}

}  // namespace
