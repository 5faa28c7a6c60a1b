// The small self-deleting recursive mutex of lazily created process-wide
// locks, and its scope guard.
#pragma once
#include "base/HeldMutex.h"

// A small recursive mutex whose count is references plus holds; used for the
// lazily created process-wide locks of pools and lists.
class CZunRefMutex {
public:
    CZunRefMutex() = default;  // count 1
    CZunRefMutex(const CZunRefMutex&) = delete;
    CZunRefMutex& operator=(const CZunRefMutex&) = delete;

    // Creates a process-wide instance with an extra reference, never deleted.
    static CZunRefMutex* CreateShared();

    void Lock();
    void Unlock();  // deletes the object when its count reaches 0
    void AddRef();

private:
    ~CZunRefMutex() = default;
    CZunHeldMutex m_Mutex;
    int m_Count = 1;
};

// Holds a CZunRefMutex for a scope.
class CZunRefMutexGuard {
public:
    explicit CZunRefMutexGuard(CZunRefMutex& mutex) : m_Mutex(mutex) { m_Mutex.Lock(); }
    ~CZunRefMutexGuard() { m_Mutex.Unlock(); }
    CZunRefMutexGuard(const CZunRefMutexGuard&) = delete;
    CZunRefMutexGuard& operator=(const CZunRefMutexGuard&) = delete;

private:
    CZunRefMutex& m_Mutex;
};
