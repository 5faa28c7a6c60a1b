/*
 * Starts threads and ends them cooperatively. Create runs ThreadProc through ThreadEntry, which
 * passes its result on as the exit code. A stopping thread sets the exit event first and then
 * waits; the body sees the event in CheckExit, whose exception unwinds it back to ThreadEntry.
 */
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

// The event is manual-reset, so a request stays set for every later CheckExit.
CZunThread::CZunThread() : m_hExitEvent(win::CreateEventW(nullptr, win::TRUE, win::FALSE, nullptr)) {}

const char* const kWaitFailed = "WaitForSingleObject() failed";

bool WaitForThreadEnd(win::HANDLE handle, win::DWORD ms) {
    const win::DWORD result = win::WaitForSingleObject(handle, ms);
    // Only a failed wait goes on to polling; a timeout returns false here.
    if (result != win::WAIT_FAILED) return result == win::WAIT_OBJECT_0;
    constexpr win::DWORD kLookMs = 10;
    // Looks every 10 ms: with ms = 25 it checks at 0, 10 and 20, then gives up after about 30 ms.
    for (win::DWORD waited = 0; ms == win::INFINITE || waited < ms; waited += kLookMs) {
        win::DWORD code = 0;
        if (!win::GetExitCodeThread(handle, &code)) return false;
        if (code != win::STILL_ACTIVE) return true;
        win::Sleep(kLookMs);
    }
    return false;
}

CZunThread::~CZunThread() {
    if (m_hExitEvent) win::SetEvent(m_hExitEvent);
    if (HasThread()) WaitForThreadEnd(m_hThread, 10000);
    if (m_hExitEvent) win::CloseHandle(m_hExitEvent);
    if (HasThread()) win::CloseHandle(m_hThread);
}

win::DWORD CZunThread::ThreadProc() { return 0; }

bool CZunThread::Create() {
    // _beginthreadex returns 0 on failure, which HasThread treats as no thread, like the initial
    // INVALID_HANDLE_VALUE.
    m_hThread = reinterpret_cast<win::HANDLE>(win::_beginthreadex(nullptr, 0, ThreadEntry, this, 0, &m_ThreadId));
    return HasThread();
}

bool CZunThread::StopThread(win::DWORD ms) {
    if (m_hExitEvent) win::SetEvent(m_hExitEvent);
    return HasThread() && WaitForThreadEnd(m_hThread, ms);
}

void CZunThread::CheckExit(win::DWORD ms) {
    // A failed wait ends the body as well, as the failure it is: it could
    // never see the request.
    const win::DWORD result = win::WaitForSingleObject(m_hExitEvent, ms);
    if (result == win::WAIT_OBJECT_0) throw eExitThread();
    if (result != win::WAIT_TIMEOUT) throw kWaitFailed;
}

int CZunThread::StopAndWait() {
    if (m_hExitEvent) win::SetEvent(m_hExitEvent);
    if (HasThread()) WaitForThreadEnd(m_hThread, win::INFINITE);
    return 0;
}

void SetThreadName(const char* name) { win::SetCurrentThreadName(name); }
