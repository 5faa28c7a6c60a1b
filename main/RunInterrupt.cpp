#include "RunInterrupt.h"

#include <cstdlib>
#include <mutex>

#include "Utf8Console.h"
#include "net/SockThread.h"
#include "platform/Platform.h"

namespace {

constexpr int kSigHup = 1;
constexpr int kSigInt = 2;
constexpr int kSigTerm = 15;
// How long the clean stop may take before the run is ended where it stands.
constexpr win::DWORD kGraceMs = 1500;

std::mutex g_Lock;
CZunSockThread* g_pTarget = nullptr;  // under g_Lock
int g_Signal = 0;                     // under g_Lock; 0 until interrupted

// Asks the tools' thread to end: its exit command and its exit event.
void StopTarget() {
    if (!g_pTarget) return;
    g_pTarget->PostCmd(CZunSockThread::SCmd::eExit, nullptr);
    g_pTarget->StopThread(0);
}

int SignalOf(unsigned ctrlType) {
    switch (ctrlType) {
        case win::CTRL_C_EVENT:
        case win::CTRL_BREAK_EVENT: return kSigInt;
        case win::CTRL_CLOSE_EVENT: return kSigHup;
        default: return kSigTerm;
    }
}

// The clean stop comes first. A run blocked where no stop reaches it (a write
// to a pipe nobody reads, a file open or read that waits for a peer, a host
// lookup that hangs) is ended here once the grace has passed: the terminal
// and the console get their modes and code pages back (RestoreForForcedEnd)
// and the process ends with the interrupt's code. Nothing
// printed is held back to flush: standard output is unbuffered and an output
// file is flushed after each write; the streams are left alone, as a thread
// blocked in one of them holds its lock.
win::BOOL CtrlHandler(win::DWORD ctrlType) {
    OnConsoleCtrl(ctrlType);
    win::Sleep(kGraceMs);
    RestoreForForcedEnd();
    std::_Exit(InterruptedExitCode(0));
}

}  // namespace

void RestoreForForcedEnd() {
    RestoreConsoleCodePages();
    win::RestoreKeyboard();
}

bool WatchInterrupts() { return win::SetConsoleCtrlHandler(CtrlHandler, win::TRUE) != win::FALSE; }

bool OnConsoleCtrl(unsigned ctrlType) {
    std::lock_guard<std::mutex> guard(g_Lock);
    g_Signal = SignalOf(ctrlType);
    StopTarget();
    return true;
}

CZunInterruptTarget::CZunInterruptTarget(CZunSockThread& tools) {
    std::lock_guard<std::mutex> guard(g_Lock);
    g_pTarget = &tools;
    if (g_Signal) StopTarget();
}

CZunInterruptTarget::~CZunInterruptTarget() {
    std::lock_guard<std::mutex> guard(g_Lock);
    g_pTarget = nullptr;
}

int InterruptedExitCode(int code) {
    std::lock_guard<std::mutex> guard(g_Lock);
    return code == 0 && g_Signal ? 128 + g_Signal : code;
}
