/*
 * Couples a recursive mutex with a reference count that decides the lock's lifetime. The counters
 * change only while the mutex is held.
 */
#include "base/Win32Lock.h"

win::DWORD CZunWin32Lock::Lock() {
    win::DWORD result = m_Mutex.Acquire();
    if (result == win::WAIT_ABANDONED)
        m_Depth = 0;
    else if (result != win::WAIT_OBJECT_0)
        return result;
    ++m_Ref;
    ++m_Depth;
    ++xx;
    return 0;
}

int CZunWin32Lock::UnLockF(const char*, int) {
    if (!m_Mutex.HeldByCaller()) return -1;
    // The results are taken while still held: after the release another
    // thread may change the counters.
    --xx;
    int depth = --m_Depth;
    int ref = --m_Ref;
    // A failed release leaves the caller holding the mutex, so the three counters are put back.
    if (!m_Mutex.Release()) {
        ++xx;
        ++m_Depth;
        ++m_Ref;
        return -1;
    }
    if (ref == 0) {
        delete this;
        return -1;
    }
    return depth;
}

CZunWin32Lock* CZunWin32Lock::CreateShared() {
    // The count goes 1, 2, 3, then back to 2, where balanced lock and unlock pairs leave it.
    CZunWin32Lock* lock = new CZunWin32Lock;
    lock->Lock();
    lock->AddRefHeld();
    lock->UnLock();
    return lock;
}

CZunWin32Lock& GlobalSocketLock() {
    static CZunWin32Lock* const lock = CZunWin32Lock::CreateShared();
    return *lock;
}
