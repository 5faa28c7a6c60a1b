// The shaper's top-level nodes and the cycle that runs over them: every
// cycle shares each top-level node's budget out over its subtree, ends the
// cycle for every node (once per second with a second tick) and wakes every
// attached connection so that it retries with the new budgets.
#pragma once
#include "base/DList.h"
#include "shaper/TcpShaper.h"

class CZunShaperTree {
public:
    static constexpr int kCyclesPerSecond = 5;

    CZunShaperTree() = default;
    CZunShaperTree(const CZunShaperTree&) = delete;
    CZunShaperTree& operator=(const CZunShaperTree&) = delete;
    // Deletes the subtrees that hold no limiter; a subtree that still has
    // connections hanging in it is left to them.
    ~CZunShaperTree();

    // Takes over a node without a parent as a top-level node; false when it
    // has a parent or already is a top-level node.
    bool AddRoot(CZunTcpShaper* node);

    // One cycle, all of it under GlobalSocketLock.
    void Cycle();

    // Read under GlobalSocketLock while the tree cycles.
    int GetSubCycle() const { return m_SubCycle; }
    int GetSecond() const { return m_Second; }

private:
    // The second just completed, or 0 within a second.
    int NextTick();
    void WakeConnections();

    CZunDList<CZunTcpShaper> m_Roots;
    int m_SubCycle = 0;  // the cycle within the current second
    int m_Second = 0;    // completed seconds
};
