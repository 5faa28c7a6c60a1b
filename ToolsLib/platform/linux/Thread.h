// The thread object behind a thread handle. The running thread and the handle
// share the state, so the handle may be closed while the thread runs and the
// thread may end while the handle is open.
#pragma once
#include "platform/LayerHeader.h"
#include <atomic>
#include <memory>

#include "platform/linux/Object.h"
#include "platform/linux/Signal.h"
#include "platform/linux/Sync.h"

namespace win {

struct ThreadRun {
    unsigned (*start)(void*);
    void* arg;
    DWORD id;
    std::atomic<DWORD> exitCode{STILL_ACTIVE};
    Signal ended{false};
};

class Thread : public Object {
public:
    explicit Thread(std::shared_ptr<ThreadRun> run) : Object(ObjectKind::Thread), m_Run(std::move(run)) {}
    Signal* GetSignal() override { return &m_Run->ended; }
    DWORD GetExitCode() const { return m_Run->exitCode.load(); }
    DWORD GetId() const { return m_Run->id; }

private:
    std::shared_ptr<ThreadRun> m_Run;
};

inline Thread* AsThread(HANDLE h) {
    return !IsBadHandle(h) && h->kind == ObjectKind::Thread ? static_cast<Thread*>(h) : nullptr;
}

}  // namespace win
