/*
 * Defines the process-wide switch, off at start, that mode 0 arrays consult when an allocation
 * fails.
 */
#include "base/Ptr.h"

bool g_bThrowOnAllocError = false;
