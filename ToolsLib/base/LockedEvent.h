// The counted event of the main socket thread.
#pragma once
#include "base/Win32Lock.h"
#include "platform/Platform.h"

// An event with waiter counting; with m_bManual set a release leaves it
// signalled until reset.
class CZunLockedEvent : public CZunWin32Lock {
public:
    explicit CZunLockedEvent(bool manual);
    ~CZunLockedEvent();

    bool Wait(win::DWORD ms);  // true when released within ms
    void SetAll();
    void Reset();              // resets the event (manual use)

private:
    bool m_bManual;
    win::HANDLE m_hEvent;
    int m_Waiters = 0;
    int m_Pending = 0;
};
