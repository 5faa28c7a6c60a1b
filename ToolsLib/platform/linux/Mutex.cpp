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

Mutex::Mutex() : Object(ObjectKind::Mutex) { m_bValid = pthread_mutex_init(&m_Mutex, nullptr) == 0; }

Mutex::~Mutex() {
    if (!m_bValid) return;
    // Closed by its holder: it leaves the holder's list first.
    if (m_Owner.load(std::memory_order_relaxed) == GetCurrentThreadId()) {
        Unlink();
        pthread_mutex_unlock(&m_Mutex);
    }
    pthread_mutex_destroy(&m_Mutex);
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
    __tsan_mutex_post_lock(mutex, __tsan_mutex_try_lock | (rc == 0 ? 0 : __tsan_mutex_try_lock_failed), 0);
#endif
    return rc;
}

// The first of the calling thread's held mutexes. A plain thread variable:
// one with a destructor would need memory to register it. The thread key's
// destructor abandons what a thread still holds when it ends, for threads
// that do not end through the layer's own start.
thread_local Mutex* t_FirstHeld = nullptr;
thread_local bool t_KeySet = false;

pthread_key_t HeldKey() {
    static const pthread_key_t key = [] {
        pthread_key_t made{};
        pthread_key_create(&made, [](void*) { Mutex::AbandonHeldByThread(); });
        return made;
    }();
    return key;
}

}  // namespace

DWORD Mutex::Acquire(DWORD milliseconds) {
    if (m_Owner.load(std::memory_order_relaxed) == GetCurrentThreadId()) {
        ++m_Depth;
        return WAIT_OBJECT_0;
    }
    int rc = pthread_mutex_trylock(&m_Mutex);
    if (rc == EBUSY && milliseconds == INFINITE) {
        rc = pthread_mutex_lock(&m_Mutex);
    } else if (rc == EBUSY && milliseconds != 0) {
        rc = LockBy(&m_Mutex, Deadline(milliseconds));
    }
    switch (rc) {
        case 0:
            return Held();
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
DWORD Mutex::Held() {
    m_Owner.store(GetCurrentThreadId(), std::memory_order_relaxed);
    m_Depth = 1;
    m_pPrevHeld = nullptr;
    m_pNextHeld = t_FirstHeld;
    if (m_pNextHeld != nullptr) m_pNextHeld->m_pPrevHeld = this;
    t_FirstHeld = this;
    if (!t_KeySet) t_KeySet = pthread_setspecific(HeldKey(), this) == 0;  // any value but null
    if (!m_bAbandoned) return WAIT_OBJECT_0;
    m_bAbandoned = false;
    return WAIT_ABANDONED;
}

void Mutex::Unlink() {
    if (m_pPrevHeld != nullptr)
        m_pPrevHeld->m_pNextHeld = m_pNextHeld;
    else
        t_FirstHeld = m_pNextHeld;
    if (m_pNextHeld != nullptr) m_pNextHeld->m_pPrevHeld = m_pPrevHeld;
    m_pPrevHeld = m_pNextHeld = nullptr;
}

bool Mutex::Release() {
    if (m_Owner.load(std::memory_order_relaxed) != GetCurrentThreadId()) return false;
    if (--m_Depth > 0) return true;
    Unlink();
    m_Owner.store(0, std::memory_order_relaxed);
    return pthread_mutex_unlock(&m_Mutex) == 0;
}

// The ended holder's depth does not carry over.
void Mutex::Abandon() {
    m_bAbandoned = true;
    m_Depth = 1;
    Release();
}

void Mutex::AbandonHeldByThread() {
    while (t_FirstHeld != nullptr) t_FirstHeld->Abandon();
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
