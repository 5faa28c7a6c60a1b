#include <cstdint>

#include "FrontEnd.h"
#include "base/Thread.h"
#include "platform/Platform.h"

namespace {

struct SRun {
    int argc;
    char** argv;
    int code;
};

unsigned RunEntry(void* param) {
    auto* run = static_cast<SRun*>(param);
    run->code = RunFrontEnd(run->argc, run->argv);
    return 0;
}

}  // namespace

// The run goes on a thread of its own, whose stack has the size every thread
// of the program gets: the first thread's stack is what the shell's limit
// leaves, and a small limit (ulimit -s 16) is too little for the C library's
// unbuffered printing and its host lookup. When no thread can be had, the run
// goes on here, and its own start-up reports what else fails.
int main(int argc, char** argv) {
    SRun run{argc, argv, 0};
    const std::uintptr_t thread = win::_beginthreadex(nullptr, 0, RunEntry, &run, 0, nullptr);
    if (thread == 0) return RunFrontEnd(argc, argv);
    const auto handle = reinterpret_cast<win::HANDLE>(thread);
    WaitForThreadEnd(handle, win::INFINITE);
    win::CloseHandle(handle);
    return run.code;
}
