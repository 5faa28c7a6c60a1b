#include "net/TcpFileMainThread.h"

#include "net/FdSockets.h"
#include "net/WaitSk0.h"

namespace {

constexpr win::DWORD kPauseMs = 1000;
constexpr win::DWORD kStopWaitMs = 10000;

}  // namespace

void KickMainSocketThread() {
    if (g_pWaitSk0) g_pWaitSk0->m_KickTimer.Start(1, 1);
}

CZunTcpFileMainThread::CZunTcpFileMainThread() : CZunSockThread(nullptr) {
    auto* service = new CZunWaitSk0(GetFdSockets());
    {
        CZunLockGuard guard(GlobalSocketLock());
        g_pWaitSk0 = service;
        m_BaseKeep = ++m_KeepAlive;
        --m_KeepAlive;
    }
    Create();
}

CZunTcpFileMainThread::~CZunTcpFileMainThread() {
    win::SetEvent(m_hExitEvent);
    m_DoneEvent.SetAll();
    // Ends the thread's 1000 ms pause: it looks at the exit event at once
    // instead of holding up the end of every run by up to a second.
    m_WorkEvent.SetAll();
    {
        CZunLockGuard guard(GlobalSocketLock());
        KickMainSocketThread();
    }
    // The thread's events must outlive it, so a thread that is late is
    // waited for without a limit.
    if (HasThread() && !WaitForThreadEnd(m_hThread, kStopWaitMs)) StopAndWait();
}

void CZunTcpFileMainThread::RunLoop() {
    // Held for the whole loop, so that Step() never ends the thread by itself.
    ChangeKeepAlive(+1);
    GetFdSockets()->m_Timeout = {0, 10000};
    m_DoneEvent.SetAll();
    {
        CZunLockGuard guard(GlobalSocketLock());
        KickMainSocketThread();
    }
    while (Step()) {
        ExitIfIdle();
        if (m_WorkEvent.Wait(kPauseMs)) OnWork();
    }
    ChangeKeepAlive(-1);
    Step();
}

void CZunTcpFileMainThread::ChangeKeepAlive(int delta) {
    CZunLockGuard guard(GlobalSocketLock());
    m_KeepAlive += delta;
}

void CZunTcpFileMainThread::ExitIfIdle() {
    CZunLockGuard guard(GlobalSocketLock());
    const int keep = ++m_KeepAlive;
    // Only the loop's own hold left: the exit event ends the thread (code 4).
    if (keep <= m_BaseKeep + 1 && m_Children.IsEmpty()) CheckExit(0);
    --m_KeepAlive;
}

void CZunTcpFileMainThread::OnWork() {
    m_WorkEvent.Reset();
    {
        CZunLockGuard guard(GlobalSocketLock());
        CheckExit(0);
    }
    m_DoneEvent.SetAll();
    CZunLockGuard guard(GlobalSocketLock());
    KickMainSocketThread();
}
