#include "base/LockedEvent.h"

CZunLockedEvent::CZunLockedEvent(bool manual)
    : m_bManual(manual), m_hEvent(win::CreateEventW(nullptr, win::TRUE, win::FALSE, nullptr)) {}

CZunLockedEvent::~CZunLockedEvent() {
    if (m_hEvent) win::CloseHandle(m_hEvent);
}

bool CZunLockedEvent::Wait(win::DWORD ms) {
    {
        CZunLockGuard guard(*this);
        // The first waiter of an automatic event starts a fresh round.
        if (m_Waiters++ == 0 && !m_bManual) {
            m_Pending = 0;
            win::ResetEvent(m_hEvent);
        }
    }
    for (;;) {
        if (win::WaitForSingleObject(m_hEvent, ms) != win::WAIT_OBJECT_0) {
            CZunLockGuard guard(*this);
            --m_Waiters;
            return false;
        }
        CZunLockGuard guard(*this);
        if (m_Pending > 0 || m_bManual) {
            if (m_Pending > 0) --m_Pending;
            if (--m_Waiters <= 0 && !m_bManual) win::ResetEvent(m_hEvent);
            return true;
        }
        // Woken with no release left for this waiter: wait for the next one.
        win::ResetEvent(m_hEvent);
    }
}

void CZunLockedEvent::SetAll() {
    CZunLockGuard guard(*this);
    m_Pending = m_Waiters;
    win::SetEvent(m_hEvent);
}

void CZunLockedEvent::Reset() { win::ResetEvent(m_hEvent); }
