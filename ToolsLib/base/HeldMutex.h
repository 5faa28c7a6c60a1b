// A recursive kernel mutex that knows which thread holds it, so that a release
// by any other thread is refused before it can touch the counters that only
// the holder may change.
#pragma once
#include <atomic>
#include "platform/Platform.h"

class CZunHeldMutex {
public:
    CZunHeldMutex();   // created not owned
    ~CZunHeldMutex();  // closes the handle
    CZunHeldMutex(const CZunHeldMutex&) = delete;
    CZunHeldMutex& operator=(const CZunHeldMutex&) = delete;

    // Waits without limit. WAIT_OBJECT_0 or WAIT_ABANDONED: the caller now
    // holds it (an abandoned holder's nesting is dropped); any other result
    // changes nothing.
    win::DWORD Acquire();
    bool HeldByCaller() const;
    // One release of the caller's holds; false, with nothing changed, when
    // the caller does not hold it or the system refuses the release.
    bool Release();

private:
    win::HANDLE m_hMutex;
    // Written only by the thread named in it, so any thread may compare its
    // own id against it.
    std::atomic<win::DWORD> m_Holder{0};
    int m_Depth = 0;  // the holder's nesting; only the holder touches it
};
