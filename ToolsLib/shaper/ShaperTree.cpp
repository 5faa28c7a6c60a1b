#include "shaper/ShaperTree.h"
#include <cstdint>
#include <cstdlib>
#include <utility>
#include "base/Win32Lock.h"
#include "base/Ptr.h"

CZunShaperTree::~CZunShaperTree() {
    // A tree without roots has nothing to take the lock for; it is destroyed
    // so when its owner's constructor fails, perhaps for want of the memory
    // that the lock's first use would need.
    if (!m_Roots.GetFirst()) return;
    CZunLockGuard guard(GlobalSocketLock());
    for (CZunTcpShaper *root = m_Roots.GetFirst(), *next; root; root = next) {
        next = m_Roots.GetNext(root);
        if (root->Prune() != 0) continue;
        CZunDList<CZunTcpShaper>::Remove(root);
        delete root;
    }
}

bool CZunShaperTree::AddRoot(CZunTcpShaper* node) {
    CZunLockGuard guard(GlobalSocketLock());
    if (node->GetParent() || node->IsLinked()) return false;
    m_Roots.AddAtEnd(node);
    return true;
}

void CZunShaperTree::Cycle() {
    CZunLockGuard guard(GlobalSocketLock());
    for (CZunTcpShaper* root = m_Roots.GetFirst(); root; root = m_Roots.GetNext(root))
        for (CZunTcpShaper* child = root->FirstChild(); child; child = root->NextChild(child)) child->DistributeCycle();
    int tick = NextTick();
    for (CZunTcpShaper* root = m_Roots.GetFirst(); root; root = m_Roots.GetNext(root)) root->EndCycle(tick);
    WakeConnections();
}

int CZunShaperTree::NextTick() {
    if (++m_SubCycle < kCyclesPerSecond) return 0;
    m_SubCycle = 0;
    return ++m_Second;
}

// Every attached connection is woken, in random order so that none is
// always served first.
void CZunShaperTree::WakeConnections() {
    CZunPtrAE<CZunTcpLLShaper*> all(1024);
    int n = 0;
    try {
        for (CZunTcpShaper* root = m_Roots.GetFirst(); root; root = m_Roots.GetNext(root))
            root->CollectConnections(all, n);
    } catch (int) {
        // The array could not grow: the connections collected so far are woken.
    }
    if (n > 1) {
        for (int c = 0; c < n; ++c) {
            std::int64_t e = std::int64_t(std::rand()) * n / RAND_MAX;
            if (e >= 0 && e < n) std::swap(all[c], all[int(e)]);
        }
    }
    for (int i = 0; i < n; ++i) win::SetEvent(all[i]->GetEvent());
}
