// The mutex object behind a mutex handle: a plain pthread mutex with the
// recursion and the abandonment of a Windows mutex kept here. Each thread
// lists the mutexes it holds; a thread that ends holding some releases them
// as abandoned, and the next owner is told so.
#pragma once
#include "platform/LayerHeader.h"
#include <pthread.h>

#include <atomic>

#include "platform/linux/Object.h"

namespace win {

class Mutex : public Object {
public:
    Mutex();
    ~Mutex() override;
    bool IsValid() const { return m_bValid; }

    // WAIT_OBJECT_0, WAIT_ABANDONED (ownership taken over), WAIT_TIMEOUT or
    // WAIT_FAILED.
    DWORD Acquire(DWORD milliseconds);
    // False when the calling thread does not hold the mutex.
    bool Release();

    // Releases, as abandoned, every mutex the calling thread holds: it is
    // ending.
    static void AbandonHeldByThread();

private:
    DWORD Held();  // the calling thread has just acquired the mutex
    void Unlink();
    void Abandon();

    pthread_mutex_t m_Mutex;
    bool m_bValid = false;
    // The holder and its depth, so that a release by another thread is
    // refused before it reaches the system and the holder's own acquisitions
    // only count.
    std::atomic<DWORD> m_Owner{0};
    int m_Depth = 0;
    bool m_bAbandoned = false;  // its last holder ended holding it; under m_Mutex
    // The holder thread's list of held mutexes; only the holder touches them.
    Mutex* m_pPrevHeld = nullptr;
    Mutex* m_pNextHeld = nullptr;
};

inline Mutex* AsMutex(HANDLE h) {
    return !IsBadHandle(h) && h->kind == ObjectKind::Mutex ? static_cast<Mutex*>(h) : nullptr;
}

}  // namespace win
