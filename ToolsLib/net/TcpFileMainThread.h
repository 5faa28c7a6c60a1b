// The library's main socket thread: a socket thread that idles beside the
// tools' thread, one network step of at most 10 ms and then a pause of a
// second, until the library stops it.
#pragma once
#include "base/LockedEvent.h"
#include "net/SockThread.h"

class CZunTcpFileMainThread : public CZunSockThread {
public:
    // Creates the service socket and starts the thread.
    CZunTcpFileMainThread();
    // Asks the thread to end, waits up to ten seconds, then as a socket
    // thread does.
    ~CZunTcpFileMainThread() override;

    void RunLoop() override;

    // The keep-alive count recorded at construction.
    int m_BaseKeep = 0;
    // Released when the loop starts and when the object goes.
    CZunLockedEvent m_DoneEvent{true};
    // Ends a pause early; set by the destructor so that the thread sees its
    // exit request at once.
    CZunLockedEvent m_WorkEvent{true};

private:
    void ChangeKeepAlive(int delta);
    void ExitIfIdle();
    void OnWork();
};

// Starts the kick timer of the service socket, which wakes the main socket
// thread's loop. Callers hold GlobalSocketLock.
void KickMainSocketThread();
