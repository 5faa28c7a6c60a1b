// Threads with a cooperative exit protocol: a controlling thread sets the exit
// event; the body notices it in CheckExit, which throws eExitThread.
#pragma once
#include "base/DList.h"
#include "platform/Platform.h"

struct eExitThread {};

// Thrown by a thread's wait that failed: a failure, not an exit request.
extern const char* const kWaitFailed;

class CZunThread : public CZunDLink {
public:
    CZunThread();
    CZunThread(const CZunThread&) = delete;
    CZunThread& operator=(const CZunThread&) = delete;
    // Sets the exit event, waits at most 10000 ms for the thread, closes handles.
    virtual ~CZunThread();

    // The thread body; its result is the thread's exit code.
    virtual win::DWORD ThreadProc();
    // Sets the exit event and waits up to `ms`; true only if the thread ended in time.
    virtual bool StopThread(win::DWORD ms);
    // Waits up to `ms` on the exit event; throws eExitThread when it is set,
    // and the text kWaitFailed when the wait fails.
    virtual void CheckExit(win::DWORD ms);

    // Starts the thread; false when the run-time could not start it.
    bool Create();
    // Sets the exit event and waits for the thread without a limit.
    int StopAndWait();

    bool HasThread() const { return m_hThread != win::INVALID_HANDLE_VALUE && m_hThread != nullptr; }
    win::HANDLE GetThreadHandle() const { return m_hThread; }
    unsigned GetThreadId() const { return m_ThreadId; }

protected:
    win::HANDLE m_hThread = win::INVALID_HANDLE_VALUE;
    unsigned m_ThreadId = 0xFFFFFFFF;
    win::HANDLE m_hExitEvent = nullptr;
};

// Waits at most `ms` for the thread `handle` to end; true once it has. A wait
// that fails (no memory for it) never counts as the end: the thread's exit
// code is watched instead, so that nothing it uses is freed while it runs.
bool WaitForThreadEnd(win::HANDLE handle, win::DWORD ms);

// Names the calling thread for debuggers and the system's thread list.
void SetThreadName(const char* name);
