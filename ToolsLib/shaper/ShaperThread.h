// The thread that runs the shaper's cycles, five a second on a fixed grid,
// over a fixed tree: "send" and "recv", each with one child "102400".
#pragma once
#include "base/Thread.h"
#include "shaper/ShaperTree.h"

class CZunShaperThread : public CZunThread {
public:
    static constexpr win::DWORD kCycleMs = 200;

    // Builds the tree and starts the thread.
    CZunShaperThread();
    // Stops the thread (as the base does, bounded) before the tree goes.
    ~CZunShaperThread() override;

    win::DWORD ThreadProc() override;

    // Milliseconds from `now` until `due` on the 32-bit tick clock; 0 once
    // `due` has passed, so late cycles are caught up back to back.
    static win::DWORD WaitUntil(win::DWORD due, win::DWORD now);

    CZunShaperTree& GetTree() { return m_Tree; }
    CZunTcpShaper* GetSendRoot() const { return m_pSendRoot; }
    CZunTcpShaper* GetRecvRoot() const { return m_pRecvRoot; }
    CZunTcpShaper* GetSendLimit() const { return m_pSendLimit; }
    CZunTcpShaper* GetRecvLimit() const { return m_pRecvLimit; }

private:
    CZunShaperTree m_Tree;
    CZunTcpShaper* m_pSendRoot;
    CZunTcpShaper* m_pRecvRoot;
    CZunTcpShaper* m_pSendLimit;
    CZunTcpShaper* m_pRecvLimit;
};
