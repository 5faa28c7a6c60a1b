#include "platform/linux/Thread.h"

#include <pthread.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <ctime>
#include <new>

#include "platform/linux/LastError.h"
#include "platform/linux/Mutex.h"

namespace win {
namespace {

std::atomic<DWORD> g_NextThreadId{1};
thread_local DWORD t_ThreadId = 0;

// What Windows reserves for a thread unless told otherwise. The system's own
// default follows the shell's stack limit (ulimit -s), which would make the
// stacks of the same program small or large from one shell to the next.
constexpr std::size_t kDefaultStackSize = 1 << 20;

DWORD NewThreadId() { return g_NextThreadId.fetch_add(1); }

void* ThreadEntry(void* param) {
    auto* holder = static_cast<std::shared_ptr<ThreadRun>*>(param);
    const std::shared_ptr<ThreadRun> run = std::move(*holder);
    delete holder;
    t_ThreadId = run->id;
    const unsigned code = run->start(run->arg);
    run->exitCode.store(code);
    // As on Windows, what the thread held is abandoned by the time its
    // handle is signalled.
    Mutex::AbandonHeldByThread();
    run->ended.Set();
    return nullptr;
}

// Starts a detached thread: nothing has to join it, so no handle (closed or
// not) keeps its resources once it has ended.
int StartDetached(unsigned stackSize, std::shared_ptr<ThreadRun> run) {
    pthread_attr_t attributes;
    int rc = pthread_attr_init(&attributes);
    if (rc != 0) return rc;
    rc = pthread_attr_setdetachstate(&attributes, PTHREAD_CREATE_DETACHED);
    const std::size_t size = stackSize != 0 ? stackSize : kDefaultStackSize;
    if (rc == 0) rc = pthread_attr_setstacksize(&attributes, std::max<std::size_t>(size, PTHREAD_STACK_MIN));
    if (rc == 0) {
        auto* holder = new std::shared_ptr<ThreadRun>(std::move(run));
        pthread_t thread;
        rc = pthread_create(&thread, &attributes, ThreadEntry, holder);
        if (rc != 0) delete holder;
    }
    pthread_attr_destroy(&attributes);
    return rc;
}

}  // namespace

std::uintptr_t _beginthreadex(void* security, unsigned stackSize, unsigned (*start)(void*), void* arg,
                              unsigned initFlags, unsigned* threadId) {
    // Neither security attributes nor creation flags (a suspended start) are
    // supported; refusing them beats ignoring them.
    if (security != nullptr || initFlags != 0 || start == nullptr) {
        errno = EINVAL;
        return 0;
    }
    // Like every other failure to start a thread, no memory for its records
    // is a null result, never an exception.
    Thread* handle = nullptr;
    int rc = ENOMEM;
    try {
        auto run = std::make_shared<ThreadRun>();
        run->start = start;
        run->arg = arg;
        run->id = NewThreadId();
        handle = new Thread(run);
        rc = run->ended.IsValid() ? StartDetached(stackSize, std::move(run)) : EAGAIN;
    } catch (const std::bad_alloc&) {
    }
    if (rc != 0) {
        delete handle;
        errno = rc;
        return 0;
    }
    if (threadId != nullptr) *threadId = handle->GetId();
    return reinterpret_cast<std::uintptr_t>(static_cast<HANDLE>(handle));
}

BOOL GetExitCodeThread(HANDLE handle, DWORD* exitCode) {
    Thread* thread = AsThread(handle);
    if (thread == nullptr || exitCode == nullptr) {
        SetLastError(thread == nullptr ? ERROR_INVALID_HANDLE : ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    *exitCode = thread->GetExitCode();
    return TRUE;
}

DWORD GetCurrentThreadId() {
    if (t_ThreadId == 0) t_ThreadId = NewThreadId();
    return t_ThreadId;
}

void SetCurrentThreadName(const char* name) {
    if (name == nullptr) return;
    char cut[16];  // what the system keeps, terminator included
    std::strncpy(cut, name, sizeof cut - 1);
    cut[sizeof cut - 1] = 0;
    pthread_setname_np(pthread_self(), cut);
}

void Sleep(DWORD milliseconds) {
    timespec left{time_t(milliseconds / 1000), long(milliseconds % 1000) * 1000000};
    while (nanosleep(&left, &left) != 0 && errno == EINTR) {
    }
}

}  // namespace win
