// The library object and its main socket thread: start and stop order, the
// thread's exit on its exit event, and its service socket CZunWaitSk0.
#include <gtest/gtest.h>


#include "LoopSockets.h"
#include "base/Win32Lock.h"
#include "net/SockLib.h"
#include "net/TcpFileMainThread.h"
#include "net/WaitSk0.h"

namespace {

// A thread that still runs would report STILL_ACTIVE here, so callers first make sure that it has
// ended.
win::DWORD ExitCode(const CZunThread& thread) {
    win::DWORD code = 0;
    EXPECT_TRUE(win::GetExitCodeThread(thread.GetThreadHandle(), &code));
    return code;
}

// The lock covers only the read of the global. The returned pointer is good for as long as the
// library that published the socket lives.
CZunWaitSk0* PublishedWaitSk0() {
    CZunLockGuard guard(GlobalSocketLock());
    return g_pWaitSk0;
}

// The library is on the heap so that the test picks the moment of its end. The service socket is
// looked up only after the done event, because the thread publishes it while starting its loop.
// After the delete, only the globals are looked at, as `main` and `service` no longer point to
// live objects.
TEST(SockLib, StartRunsTheMainSocketThreadAndStopEndsIt) {
    auto* library = new loop::PublishedLibrary;
    CZunTcpFileMainThread* main = (*library)->m_pMainThread;
    ASSERT_NE(main, nullptr);
    EXPECT_TRUE(main->HasThread());
    EXPECT_TRUE(main->m_DoneEvent.Wait(10000));  // its loop has started
    CZunWaitSk0* service = PublishedWaitSk0();
    ASSERT_NE(service, nullptr);
    EXPECT_TRUE(main->GetFdSockets()->IsRegistered(service));
    delete library;
    EXPECT_EQ(g_pSockLib, nullptr);
    EXPECT_EQ(PublishedWaitSk0(), nullptr);
}

TEST(SockLib, MainSocketThreadEndsWithFourOnceItsExitEventIsSet) {
    loop::PublishedLibrary library;
    CZunTcpFileMainThread* main = library->m_pMainThread;
    ASSERT_TRUE(main->m_DoneEvent.Wait(10000));
    EXPECT_TRUE(main->StopThread(10000));  // noticed after its pause
    EXPECT_EQ(ExitCode(*main), 4u);
    EXPECT_EQ(main->m_BaseKeep, 1);
}

// The service socket with its one write notification counted.
class CountedWaitSk0 : public CZunWaitSk0 {
public:
    // The counter belongs to the test, so it stays readable whatever happens to the socket.
    CountedWaitSk0(CZunFdSockets* registry, int& writes) : CZunWaitSk0(registry), m_Writes(writes) {}
    // Counts first and then runs the real handler, so the socket behaves as it would without the
    // counter.
    int Notify_Write() override {
        ++m_Writes;
        return CZunWaitSk0::Notify_Write();
    }
    int& m_Writes;
};

struct ServiceSocket : loop::LoopFixture {
    peers::WinsockSession session;
};

// Five steps leave room for a second notification to show up. The final mode has no write
// interest, which is why none comes.
TEST_F(ServiceSocket, SeesExactlyOneNotifyWrite) {
    int writes = 0;
    auto* s = new CountedWaitSk0(registry, writes);
    ASSERT_TRUE(Steps(5));
    EXPECT_EQ(writes, 1);
    EXPECT_EQ(s->GetFdMode(), CZunSocket::eRead | CZunSocket::eExcept);
}

struct TimerIdCase {
    int id;
    bool deleted;
};

class ServiceTimers : public ServiceSocket, public ::testing::WithParamInterface<TimerIdCase> {};

// Timer 0 closes the socket; 1 (the kick) and 3 run once.
TEST_P(ServiceTimers, EachTimerDoesItsOneThing) {
    loop::PublishedLibrary library;
    {
        int writes = 0;
        auto* s = new CountedWaitSk0(registry, writes);
        // Indexed by timer id. There is no timer 2, so its slot is null and 2 must not appear
        // among the test's parameters.
        CZunSockTimerT<CZunWaitSk0>* timers[] = {&s->m_CloseTimer, &s->m_KickTimer, nullptr, &s->m_OneShotTimer};
        CZunSockTimerT<CZunWaitSk0>* timer = timers[GetParam().id];
        EXPECT_EQ(timer->m_Id, GetParam().id);
        EXPECT_EQ(timer->m_pFdSockets, registry);
        EXPECT_FALSE(timer->IsActive());
        timer->Start(1, 1);
        // Stops as soon as the registry is empty: timer 0 has then deleted the socket, and its
        // timers with it. For the other ids the further rounds would show a timer that fires again
        // or stays active.
        for (int i = 0; i < 3 && registry->GetSocketCount(); ++i) {
            win::Sleep(2);
            registry->ProcessTimers();
        }
        EXPECT_EQ(registry->GetSocketCount(), GetParam().deleted ? 0u : 1u);
        // Only a surviving socket may be touched. With timer 0 both `s` and `timer` dangle by now.
        if (!GetParam().deleted) {
            EXPECT_FALSE(timer->IsActive());
            delete s;
        }
    }
    // Both ways out, the socket closing itself and the test deleting it, must leave no timer
    // behind in the heap.
    EXPECT_EQ(registry->m_TimerHeap.Count(), 0);
}

INSTANTIATE_TEST_SUITE_P(Ids, ServiceTimers,
                         ::testing::Values(TimerIdCase{0, true}, TimerIdCase{1, false}, TimerIdCase{3, false}));

}  // namespace
