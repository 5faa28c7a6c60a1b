// Recursive locks over kernel mutexes, the process-wide socket lock, the
// reference-swap helper and the counted event of the main socket thread.
#pragma once
#include "base/HeldMutex.h"
#include "platform/Platform.h"

// A counted recursive mutex. Each acquisition adds a reference, so a held
// lock is never deleted; the release that brings the count to 0 deletes it.
class CZunWin32Lock {
public:
    CZunWin32Lock() = default;  // mutex created not owned; reference count 1
    CZunWin32Lock(const CZunWin32Lock&) = delete;
    CZunWin32Lock& operator=(const CZunWin32Lock&) = delete;
    ~CZunWin32Lock() = default;

    // Creates a shared instance that holds one extra reference for its owner
    // pointer, so that it is never deleted by releases.
    static CZunWin32Lock* CreateShared();

    // 0 when acquired (an abandoned mutex is taken over, depth reset);
    // otherwise the wait result, with no counter changed.
    win::DWORD Lock();
    // Returns the new depth, or -1 when the release failed (not the holder)
    // or the lock deleted itself.
    int UnLockF(const char* file, int line);
    int UnLock() { return UnLockF("unknown", -1); }

    int GetDepth() const { return m_Depth; }
    int GetRefCount() const { return m_Ref; }
    int GetCount() const { return xx; }
    // Adds or drops a reference while held (callers hold the lock).
    void AddRefHeld() { ++m_Ref; }
    void ReleaseRefHeld() { --m_Ref; }

private:
    CZunHeldMutex m_Mutex;
    int xx = 0;
    int m_Depth = 0;
    int m_Ref = 1;
};

// Holds a CZunWin32Lock for a scope and releases it with the caller's source
// position.
class CZunLockGuard {
public:
    explicit CZunLockGuard(CZunWin32Lock& lock, const char* file = __builtin_FILE(), int line = __builtin_LINE())
        : m_Lock(lock), m_File(file), m_Line(line) {
        m_Lock.Lock();
    }
    ~CZunLockGuard() { m_Lock.UnLockF(m_File, m_Line); }
    CZunLockGuard(const CZunLockGuard&) = delete;
    CZunLockGuard& operator=(const CZunLockGuard&) = delete;

private:
    CZunWin32Lock& m_Lock;
    const char* m_File;
    int m_Line;
};

// The process-wide lock of the socket framework: command queues, child
// lists, keep-alive counts, limiters and the shaper tree. Never destroyed.
CZunWin32Lock& GlobalSocketLock();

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

// The process-wide lock under which AssignRef swaps reference slots.
CZunRefMutex& ReferenceLock();

template <class T>
struct CZunNonDeduced {
    using type = T;
};

// Puts what the slot `src` holds (with a new reference) into the slot `dst`
// and releases what `dst` held, as one step under the reference lock. Both
// slots are read under the lock, so either may be shared with threads that
// swap it. T derives from CZunReference.
template <class T>
void AssignRef(T*& dst, const typename CZunNonDeduced<T*>::type& src) {
    CZunRefMutexGuard guard(ReferenceLock());
    T* added = src;
    if (added) added->AddRef();
    T* old = dst;
    dst = added;
    if (old) old->Release();
}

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
