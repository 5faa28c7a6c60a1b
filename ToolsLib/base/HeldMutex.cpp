/*
 * Wraps a kernel mutex with the holder's thread id and nesting depth, which change only while the
 * mutex is held.
 */
#include "base/HeldMutex.h"

CZunHeldMutex::CZunHeldMutex() : m_hMutex(win::CreateMutexW(nullptr, win::FALSE, nullptr)) {}

CZunHeldMutex::~CZunHeldMutex() {
    if (m_hMutex) win::CloseHandle(m_hMutex);
}

win::DWORD CZunHeldMutex::Acquire() {
    win::DWORD result = win::WaitForSingleObject(m_hMutex, win::INFINITE);
    if (result != win::WAIT_OBJECT_0 && result != win::WAIT_ABANDONED) return result;
    win::DWORD self = win::GetCurrentThreadId();
    // After abandonment the depth is stale even if the recorded id equals the caller's, so it
    // restarts at 0 either way.
    if (result == win::WAIT_ABANDONED || m_Holder.load(std::memory_order_relaxed) != self) {
        m_Holder.store(self, std::memory_order_relaxed);
        m_Depth = 0;
    }
    ++m_Depth;
    return result;
}

bool CZunHeldMutex::HeldByCaller() const {
    return m_Holder.load(std::memory_order_relaxed) == win::GetCurrentThreadId();
}

bool CZunHeldMutex::Release() {
    if (!HeldByCaller()) return false;
    // The holder mark goes before the mutex: once released, another thread
    // may take it and write its own.
    if (--m_Depth == 0) m_Holder.store(0, std::memory_order_relaxed);
    if (win::ReleaseMutex(m_hMutex)) return true;
    // The system refused, so the hold is put back; if the depth had dropped to 0, the holder mark
    // was cleared and must be rewritten.
    if (m_Depth++ == 0) m_Holder.store(win::GetCurrentThreadId(), std::memory_order_relaxed);
    return false;
}
