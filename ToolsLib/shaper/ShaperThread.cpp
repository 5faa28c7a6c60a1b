/*
 * Builds a fixed shaper tree and cycles it on its own thread until an exception ends the loop.
 */
#include "shaper/ShaperThread.h"

CZunShaperThread::CZunShaperThread()
    : m_pSendRoot(new CZunTcpShaper("send", 1.0, -1)),
      m_pRecvRoot(new CZunTcpShaper("recv", 1.0, -1)),
      m_pSendLimit(new CZunTcpShaper("102400", 10.0, 10)),
      m_pRecvLimit(new CZunTcpShaper("102400", 10.0, 10)) {
    m_Tree.AddRoot(m_pSendRoot);
    m_Tree.AddRoot(m_pRecvRoot);
    m_pSendRoot->AddChild(m_pSendLimit);
    m_pRecvRoot->AddChild(m_pRecvLimit);
    // Comes last because the new thread may cycle the tree at once.
    Create();
}

CZunShaperThread::~CZunShaperThread() { StopThread(10000); }

win::DWORD CZunShaperThread::WaitUntil(win::DWORD due, win::DWORD now) {
    // Unsigned subtraction survives the tick clock's wrap: due 5 and now 4294967291 give 10, while
    // due 100 and now 130 read as -30, so 0.
    win::DWORD wait = due - now;
    return std::int32_t(wait) > 0 ? wait : 0;
}

win::DWORD CZunShaperThread::ThreadProc() {
    SetThreadName("CZunShaperThread");
    try {
        for (win::DWORD due = win::GetTickCount() + kCycleMs;; due += kCycleMs) {
            CheckExit(WaitUntil(due, win::GetTickCount()));
            m_Tree.Cycle();
        }
    } catch (...) {
        // The exit request, or anything else: the thread ends quietly.
    }
    return 0;
}
