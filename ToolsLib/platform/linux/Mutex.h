// The mutex object behind a mutex handle: a recursive, robust pthread mutex,
// so that a holder thread that ends without releasing it is reported to the
// next owner as abandonment.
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

private:
    void Held();  // the calling thread has just acquired the mutex

    pthread_mutex_t m_Mutex;
    bool m_bValid = false;
    // The holder and its depth, so that a release by another thread is
    // refused before it reaches the system.
    std::atomic<DWORD> m_Owner{0};
    int m_Depth = 0;
};

inline Mutex* AsMutex(HANDLE h) {
    return !IsBadHandle(h) && h->kind == ObjectKind::Mutex ? static_cast<Mutex*>(h) : nullptr;
}

}  // namespace win
