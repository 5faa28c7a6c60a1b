#include "net/WaitEvents.h"

namespace {

// Built before main runs, so that no thread ever races their creation.
const win::HANDLE g_hNeverSignalled = win::CreateEventW(nullptr, win::TRUE, win::FALSE, nullptr);
const win::HANDLE g_hAlwaysSignalled = win::CreateEventW(nullptr, win::TRUE, win::TRUE, nullptr);

}  // namespace

win::HANDLE NeverSignalledEvent() { return g_hNeverSignalled; }
win::HANDLE AlwaysSignalledEvent() { return g_hAlwaysSignalled; }
