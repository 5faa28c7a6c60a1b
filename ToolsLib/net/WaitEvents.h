// Two process-wide events for the wait slots of a loop pass: one that is
// never signalled (fills slots with nothing to wait for) and one that always
// is (makes the wait return at once for a socket known to be ready).
#pragma once
#include "platform/Platform.h"

win::HANDLE NeverSignalledEvent();
win::HANDLE AlwaysSignalledEvent();
