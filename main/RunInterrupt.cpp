#include "RunInterrupt.h"

#include <mutex>

#include "net/SockThread.h"
#include "platform/Platform.h"

namespace {

constexpr int kSigInt = 2;
constexpr int kSigTerm = 15;

std::mutex g_Lock;
CZunSockThread* g_pTarget = nullptr;  // under g_Lock
int g_Signal = 0;                     // under g_Lock; 0 until interrupted

// Asks the tools' thread to end: its exit command and its exit event.
void StopTarget() {
    if (!g_pTarget) return;
    g_pTarget->PostCmd(CZunSockThread::SCmd::eExit, nullptr);
    g_pTarget->StopThread(0);
}

win::BOOL CtrlHandler(win::DWORD ctrlType) { return OnConsoleCtrl(ctrlType) ? win::TRUE : win::FALSE; }

}  // namespace

void WatchInterrupts() { win::SetConsoleCtrlHandler(CtrlHandler, win::TRUE); }

bool OnConsoleCtrl(unsigned ctrlType) {
    std::lock_guard<std::mutex> guard(g_Lock);
    g_Signal = ctrlType == win::CTRL_C_EVENT ? kSigInt : kSigTerm;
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
