// The counted recursive lock over a kernel mutex, its scope guard, and the
// process-wide socket lock.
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
