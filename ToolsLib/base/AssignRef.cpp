/*
 * Creates the reference lock on the first call; later calls return the same instance.
 */
#include "base/AssignRef.h"

CZunRefMutex& ReferenceLock() {
    static CZunRefMutex* const lock = CZunRefMutex::CreateShared();
    return *lock;
}
