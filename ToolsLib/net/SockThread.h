// A socket thread: owns one registry and runs its loop, one step at a time:
// queued commands, the end test, a loop pass, the due timers. Other threads
// reach it only through its command queue and its wake event (PostCmd, Wake:
// any thread); RunLoop and Step run on the loop's own thread, or on the
// thread that drives the loop while the thread is not started.
#pragma once
#include <atomic>
#include <memory>

#include "base/DList.h"
#include "base/Thread.h"
#include "platform/Platform.h"

class CZunFdSockets;

class CZunSockThread : public CZunThread {
public:
    // A queued command.
    struct SCmd : CZunDLink {
        enum { eChildEnded = 1, eExit = -1 };
        int m_Type;
        void* m_Param;  // the ended child for eChildEnded
    };

    // Creates the registry and the wake event and joins the parent's
    // children; does not start the thread.
    explicit CZunSockThread(CZunSockThread* pParent);
    // Posts the exit command, waits for the thread without a limit, deletes
    // the sockets still registered, then the registry.
    ~CZunSockThread() override;

    // Runs RunLoop(); 0 when it returned, 1 for a thrown text, 2 for an
    // XTOOError, 4 for eExitThread, 3 for anything else. A child then
    // reports its end to its parent, which waits for it and deletes it.
    win::DWORD ThreadProc() override;
    virtual CZunSockThread* NewChildThread();
    // Ends the loop: sets m_bExiting and deletes every socket.
    virtual void OnExitCmd(SCmd* cmd);
    // Steps until Step() returns false.
    virtual void RunLoop();
    // One step; false when the thread is to end.
    virtual bool Step();

    // Queues a command and wakes the loop. Callable from any thread. Without
    // memory for the command only the wake comes (the destructor's exit
    // event still ends the loop).
    void PostCmd(int type, void* param);
    // Makes the loop's current or next wait return at once. Any thread.
    void Wake();

    // Starts the thread as CZunThread::Create does, and names it the loop's
    // thread before its body runs: from the return on, the thread rule holds
    // against every other thread.
    bool Create();

    CZunFdSockets* GetFdSockets() const { return m_pFdSockets.get(); }
    // The text of the failure that ended the loop (a thrown text, an error's
    // text, "catch(...)"); null when it ended without one. Read it once the
    // thread has ended.
    const char* GetFailure() const { return m_Failure[0] ? m_Failure : nullptr; }
    // True on the thread that runs this loop, and on any thread while no
    // thread runs it (start-up before Create, and after the loop ended).
    bool MayRunLoopWork() const;

    // Commands, children, the keep-alive count and the parent link are
    // guarded by GlobalSocketLock.
    CZunDList<SCmd> m_Commands;
    CZunDList<CZunSockThread> m_Children;
    // Holders that keep the loop running while the registry is empty.
    int m_KeepAlive = 0;
    bool m_bExiting = false;
    win::HANDLE m_hWakeEvent = nullptr;
    CZunSockThread* m_pParent;

private:
    void RunCommands();
    void RunCommand(SCmd* cmd);
    // True when the loop ends by itself: it is exiting, or nothing (socket,
    // child thread, keep-alive holder) is left for it. Throws eExitThread
    // when the thread is asked to stop, as CheckExit does.
    bool CheckLoopEnd();
    void KeepFailure(const char* text);

    std::unique_ptr<CZunFdSockets> m_pFdSockets;
    // The identifier of the thread running the loop; 0 while none does. Set
    // by Create, cleared by the thread once its loop is over.
    std::atomic<win::DWORD> m_LoopThreadId{0};
    char m_Failure[256] = {};  // kept without allocating: the failure may be the lack of memory
};
