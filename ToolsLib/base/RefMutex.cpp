/*
 * Keeps references and holds in one count that changes only under the mutex itself.
 */
#include "base/RefMutex.h"

void CZunRefMutex::Lock() {
    win::DWORD result = m_Mutex.Acquire();
    if (result == win::WAIT_OBJECT_0 || result == win::WAIT_ABANDONED) ++m_Count;
}

void CZunRefMutex::Unlock() {
    if (!m_Mutex.HeldByCaller()) return;
    int count = --m_Count;
    if (!m_Mutex.Release()) {
        ++m_Count;
        return;
    }
    // Tests the copy taken while holding, since another thread may change m_Count after the
    // release.
    if (count == 0) delete this;
}

void CZunRefMutex::AddRef() {
    Lock();
    ++m_Count;
    Unlock();
}

CZunRefMutex* CZunRefMutex::CreateShared() {
    CZunRefMutex* mutex = new CZunRefMutex;
    // The count goes 1, 2 (Lock), 3, then 2 (Unlock), so balanced holds never bring it to 0.
    mutex->AddRef();
    return mutex;
}
