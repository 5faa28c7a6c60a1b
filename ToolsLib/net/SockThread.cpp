/*
 * Runs a socket event loop on its own thread: each step handles queued commands, tests for the
 * end, waits in the registry's Select() and runs due timers. Other threads append commands under
 * GlobalSocketLock and set the wake event, which cuts the wait short. A child whose loop has ended
 * posts itself to its parent, whose loop joins and deletes it.
 */
#include "net/SockThread.h"

#include <cstdio>
#include <new>

#include "base/Win32Lock.h"
#include "errors/SocketErrors.h"
#include "net/FdSockets.h"

CZunSockThread::CZunSockThread(CZunSockThread* pParent)
    : m_pParent(pParent), m_pFdSockets(new CZunFdSockets(this)) {
    // Manual reset: a wake that comes before the wait starts stays set until Select() has seen it.
    m_hWakeEvent = win::CreateEventW(nullptr, win::TRUE, win::FALSE, nullptr);
    if (m_pParent) {
        CZunLockGuard guard(GlobalSocketLock());
        m_pParent->m_Children.AddAtEnd(this);
    }
}

CZunSockThread::~CZunSockThread() {
    PostCmd(SCmd::eExit, nullptr);
    if (m_hExitEvent) win::SetEvent(m_hExitEvent);
    if (HasThread()) WaitForThreadEnd(m_hThread, win::INFINITE);
    {
        CZunLockGuard guard(GlobalSocketLock());
        // Closed and cleared under the lock, because PostCmd tests and sets the handle under the
        // same lock.
        if (m_hWakeEvent) win::CloseHandle(m_hWakeEvent);
        m_hWakeEvent = nullptr;
        Unlink();  // from the parent's children
        m_pParent = nullptr;
        // Children that outlive this thread no longer report to it.
        while (CZunSockThread* child = m_Children.RemoveFirst()) child->m_pParent = nullptr;
    }
    // The registry must still exist here, since each socket's destructor removes itself from it.
    m_pFdSockets->DeleteAllSockets();
    CZunLockGuard guard(GlobalSocketLock());
    m_pFdSockets.reset();
    while (SCmd* cmd = m_Commands.RemoveFirst()) delete cmd;
}

bool CZunSockThread::Create() {
    // The body waits for the lock, so the identifier is in place before it runs.
    CZunLockGuard guard(GlobalSocketLock());
    if (!CZunThread::Create()) return false;
    m_LoopThreadId = GetThreadId();
    return true;
}

win::DWORD CZunSockThread::ThreadProc() {
    SetThreadName("CZunSockThread");
    {
        CZunLockGuard guard(GlobalSocketLock());
    }
    win::DWORD code = 0;
    try {
        RunLoop();
    } catch (const char* text) {
        code = 1;
        KeepFailure(text);
    } catch (XTOOError& error) {
        code = 2;
        KeepFailure(error.GetText());
    } catch (eExitThread&) {
        // A requested stop keeps no text, so GetFailure() stays null.
        code = 4;
    } catch (...) {
        code = 3;
        KeepFailure("catch(...)");
    }
    // From here MayRunLoopWork() is true on other threads too, as the parent deletes this object
    // and its remaining sockets from its own thread.
    m_LoopThreadId = 0;
    CZunLockGuard guard(GlobalSocketLock());
    // The link is read under the lock because a parent that goes first clears it.
    if (m_pParent) m_pParent->PostCmd(SCmd::eChildEnded, this);
    return code;
}

void CZunSockThread::KeepFailure(const char* text) {
    std::snprintf(m_Failure, sizeof m_Failure, "%s", text && *text ? text : "CZunSockThread failed");
}

bool CZunSockThread::MayRunLoopWork() const {
    // Read once, so that both comparisons see the same value.
    const win::DWORD loop = m_LoopThreadId;
    return loop == 0 || loop == win::GetCurrentThreadId();
}

CZunSockThread* CZunSockThread::NewChildThread() { return new CZunSockThread(this); }

void CZunSockThread::OnExitCmd(SCmd*) {
    m_bExiting = true;
    m_pFdSockets->DeleteAllSockets();
}

void CZunSockThread::RunLoop() {
    while (Step()) {
    }
}

bool CZunSockThread::Step() {
    // Commands come before the end test, so an exit or a child's end counts in this same step.
    RunCommands();
    if (CheckLoopEnd()) return false;
    if (m_pFdSockets->Select() < 0) RaiseSocketError("Select()");
    m_pFdSockets->ProcessTimers();
    return true;
}

bool CZunSockThread::CheckLoopEnd() {
    {
        CZunLockGuard guard(GlobalSocketLock());
        // This holds even while exiting: the loop must stay to handle the end of its children.
        if (m_KeepAlive > 0 || !m_Children.IsEmpty()) return false;
    }
    if (m_bExiting || m_pFdSockets->GetSocketCount() == 0) return true;
    CheckExit(0);
    return false;
}

void CZunSockThread::RunCommands() {
    for (;;) {
        SCmd* cmd;
        {
            // Held only to unlink the command. Joining a child under this lock would deadlock, as
            // the child needs it to finish ThreadProc.
            CZunLockGuard guard(GlobalSocketLock());
            cmd = m_Commands.RemoveFirst();
        }
        if (!cmd) return;
        std::unique_ptr<SCmd> done(cmd);
        RunCommand(cmd);
    }
}

void CZunSockThread::RunCommand(SCmd* cmd) {
    if (cmd->m_Type == SCmd::eChildEnded) {
        auto* child = static_cast<CZunSockThread*>(cmd->m_Param);
        // The child posted its end from inside ThreadProc, so its thread may still be running.
        child->StopAndWait();
        delete child;
    } else if (cmd->m_Type == SCmd::eExit) {
        OnExitCmd(cmd);
    }
}

void CZunSockThread::PostCmd(int type, void* param) {
    // Posted from destructors too: no memory loses the command, not the run.
    auto* cmd = new (std::nothrow) SCmd;
    CZunLockGuard guard(GlobalSocketLock());
    if (cmd) {
        cmd->m_Type = type;
        cmd->m_Param = param;
        m_Commands.AddAtEnd(cmd);
    }
    if (m_hWakeEvent) win::SetEvent(m_hWakeEvent);
}

void CZunSockThread::Wake() {
    if (m_hWakeEvent) win::SetEvent(m_hWakeEvent);
}
