// Swapping shared reference slots under the process-wide reference lock.
#pragma once
#include "base/RefMutex.h"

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
