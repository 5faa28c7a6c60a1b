#include "base/Thread.h"

namespace {

// Whatever leaves the body ends the thread with 0xFFFFFFFF.
unsigned ThreadEntry(void* thread) {
    try {
        return static_cast<CZunThread*>(thread)->ThreadProc();
    } catch (...) {
        return 0xFFFFFFFF;
    }
}

}  // namespace

CZunThread::CZunThread() : m_hExitEvent(win::CreateEventW(nullptr, win::TRUE, win::FALSE, nullptr)) {}

CZunThread::~CZunThread() {
    if (m_hExitEvent) win::SetEvent(m_hExitEvent);
    if (HasThread()) win::WaitForSingleObject(m_hThread, 10000);
    if (m_hExitEvent) win::CloseHandle(m_hExitEvent);
    if (HasThread()) win::CloseHandle(m_hThread);
}

win::DWORD CZunThread::ThreadProc() { return 0; }

bool CZunThread::Create() {
    m_hThread = reinterpret_cast<win::HANDLE>(win::_beginthreadex(nullptr, 0, ThreadEntry, this, 0, &m_ThreadId));
    return HasThread();
}

bool CZunThread::StopThread(win::DWORD ms) {
    if (m_hExitEvent) win::SetEvent(m_hExitEvent);
    return HasThread() && win::WaitForSingleObject(m_hThread, ms) == win::WAIT_OBJECT_0;
}

void CZunThread::CheckExit(win::DWORD ms) {
    // A failed wait ends the body as well: it could never see the request.
    if (win::WaitForSingleObject(m_hExitEvent, ms) != win::WAIT_TIMEOUT) throw eExitThread();
}

int CZunThread::StopAndWait() {
    if (m_hExitEvent) win::SetEvent(m_hExitEvent);
    if (HasThread()) win::WaitForSingleObject(m_hThread, win::INFINITE);
    return 0;
}

void SetThreadName(const char* name) { win::SetCurrentThreadName(name); }
