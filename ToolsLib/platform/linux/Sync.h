// Kernel objects: manual-reset events, recursive mutexes with abandonment,
// threads with waitable handles, and the wait functions over them.
#pragma once
#include "platform/LayerHeader.h"
#include "platform/linux/Types.h"

namespace win {

constexpr DWORD INFINITE = 0xFFFFFFFF;
constexpr DWORD WAIT_OBJECT_0 = 0;
constexpr DWORD WAIT_ABANDONED = 0x80;
constexpr DWORD WAIT_TIMEOUT = 0x102;
constexpr DWORD WAIT_FAILED = 0xFFFFFFFF;

// Events are manual-reset only; asking for an auto-reset event fails
// (null, ERROR_INVALID_PARAMETER). Security attributes and names must be null.
HANDLE CreateEventW(void* attributes, BOOL manualReset, BOOL initialState, const WCHAR* name);
BOOL SetEvent(HANDLE event);
BOOL ResetEvent(HANDLE event);

// Recursive mutex; a wait on it reports WAIT_ABANDONED when its holder thread
// ended without releasing it (a thread the layer started has abandoned it by
// the time its handle is signalled; any other thread, once it has ended), and
// ReleaseMutex by a non-holder fails (ERROR_NOT_OWNER).
HANDLE CreateMutexW(void* attributes, BOOL initialOwner, const WCHAR* name);
BOOL ReleaseMutex(HANDLE mutex);

// Closes any handle of the layer. Closing a thread handle never leaks the
// thread's resources, whether the thread has ended or not.
BOOL CloseHandle(HANDLE handle);

// Waits on events and threads (signalled once ended); WaitForSingleObject
// also on a mutex (acquires it). Wait-any returns WAIT_OBJECT_0 + the lowest
// signalled index; wait-all, a mutex among several handles and a null handle
// fail (WAIT_FAILED). The number of handles is not limited to 64. A handle
// may appear several times. A wait sleeps in the kernel, never spins. Event
// objects associated with sockets (WSAEventSelect) are signalled as soon as a
// selected, not yet recorded network condition holds.
DWORD WaitForSingleObject(HANDLE handle, DWORD milliseconds);
DWORD WaitForMultipleObjects(DWORD count, const HANDLE* handles, BOOL waitAll, DWORD milliseconds);
// The handles one wait takes: no bound here.
constexpr DWORD MAXIMUM_WAIT_OBJECTS = 0xFFFFFFFF;

// Thread start of the run-time library: the handle is returned as an integer
// (0 on failure); it becomes signalled when the thread ends and keeps its exit
// code. `threadId` may be null.
std::uintptr_t _beginthreadex(void* security, unsigned stackSize, unsigned (*start)(void*), void* arg,
                              unsigned initFlags, unsigned* threadId);
BOOL GetExitCodeThread(HANDLE thread, DWORD* exitCode);
constexpr DWORD STILL_ACTIVE = 259;
DWORD GetCurrentThreadId();

// Names the calling thread in the system's thread names (cut to what the
// system keeps).
void SetCurrentThreadName(const char* name);

void Sleep(DWORD milliseconds);

}  // namespace win
