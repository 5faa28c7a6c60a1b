#include "platform/linux/Mutex.h"

#include <cerrno>
#include <ctime>

#if defined(__SANITIZE_THREAD__)
#include <sanitizer/tsan_interface.h>
#endif

#include "platform/linux/LastError.h"
#include "platform/linux/Sync.h"

namespace win {

using namespace linuxlayer;  // the layer's own names

Mutex::Mutex() : Object(ObjectKind::Mutex) {
    pthread_mutexattr_t attributes;
    if (pthread_mutexattr_init(&attributes) != 0) return;
    if (pthread_mutexattr_settype(&attributes, PTHREAD_MUTEX_RECURSIVE) == 0 &&
        pthread_mutexattr_setrobust(&attributes, PTHREAD_MUTEX_ROBUST) == 0)
        m_bValid = pthread_mutex_init(&m_Mutex, &attributes) == 0;
    pthread_mutexattr_destroy(&attributes);
}

Mutex::~Mutex() {
    if (m_bValid) pthread_mutex_destroy(&m_Mutex);
}

namespace {

// The absolute time-out on the monotonic clock, so that a change of the
// wall clock neither stretches nor cuts the wait.
timespec Deadline(DWORD milliseconds) {
    timespec t;
    clock_gettime(CLOCK_MONOTONIC, &t);
    t.tv_sec += milliseconds / 1000;
    t.tv_nsec += long(milliseconds % 1000) * 1000000;
    if (t.tv_nsec >= 1000000000) {
        t.tv_sec += 1;
        t.tv_nsec -= 1000000000;
    }
    return t;
}

// The thread checker does not intercept pthread_mutex_clocklock: it is told
// of the lock as of a try-lock.
int LockBy(pthread_mutex_t* mutex, const timespec& deadline) {
#if defined(__SANITIZE_THREAD__)
    __tsan_mutex_pre_lock(mutex, __tsan_mutex_try_lock);
#endif
    const int rc = pthread_mutex_clocklock(mutex, CLOCK_MONOTONIC, &deadline);
#if defined(__SANITIZE_THREAD__)
    const bool taken = rc == 0 || rc == EOWNERDEAD;
    __tsan_mutex_post_lock(mutex, __tsan_mutex_try_lock | (taken ? 0 : __tsan_mutex_try_lock_failed), 0);
#endif
    return rc;
}

}  // namespace

DWORD Mutex::Acquire(DWORD milliseconds) {
    // A free or abandoned mutex is taken without a deadline (and thread
    // checkers model an abandoned one's take-over only on this path).
    int rc = pthread_mutex_trylock(&m_Mutex);
    if (rc == EBUSY && milliseconds == INFINITE) {
        rc = pthread_mutex_lock(&m_Mutex);
    } else if (rc == EBUSY && milliseconds != 0) {
        rc = LockBy(&m_Mutex, Deadline(milliseconds));
    }
    switch (rc) {
        case 0:
            Held();
            return WAIT_OBJECT_0;
        case EOWNERDEAD:
            // The ended holder's depth does not carry over.
            pthread_mutex_consistent(&m_Mutex);
            m_Depth = 0;
            Held();
            return WAIT_ABANDONED;
        case EBUSY:
        case ETIMEDOUT:
            return WAIT_TIMEOUT;
        default:
            SetLastError(Win32ErrorFromErrno(rc));
            return WAIT_FAILED;
    }
}

// The holder's id is written only by the holder, and any thread compares it
// with its own id alone: no ordering is needed beyond the mutex's own.
void Mutex::Held() {
    m_Owner.store(GetCurrentThreadId(), std::memory_order_relaxed);
    ++m_Depth;
}

bool Mutex::Release() {
    if (m_Owner.load(std::memory_order_relaxed) != GetCurrentThreadId()) return false;
    if (--m_Depth == 0) m_Owner.store(0, std::memory_order_relaxed);
    return pthread_mutex_unlock(&m_Mutex) == 0;
}

HANDLE CreateMutexW(void* attributes, BOOL initialOwner, const WCHAR* name) {
    if (attributes != nullptr || name != nullptr) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return nullptr;
    }
    auto* mutex = new Mutex();
    if (!mutex->IsValid()) {
        delete mutex;
        SetLastError(ERROR_NO_SYSTEM_RESOURCES);
        return nullptr;
    }
    if (initialOwner) mutex->Acquire(INFINITE);
    return mutex;
}

BOOL ReleaseMutex(HANDLE handle) {
    Mutex* mutex = AsMutex(handle);
    if (mutex == nullptr) {
        SetLastError(ERROR_INVALID_HANDLE);
        return FALSE;
    }
    if (!mutex->Release()) {
        SetLastError(ERROR_NOT_OWNER);
        return FALSE;
    }
    return TRUE;
}

}  // namespace win
