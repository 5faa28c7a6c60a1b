/*
 * Keeps the structure of the shaper tree: which nodes and limiters hang where, and how many
 * limiters a subtree holds. Linking a limiter or moving a subtree passes the change in count up
 * the parent chain, so the counts can be read without a walk. GlobalSocketLock guards the
 * structure and must be re-entrant, since the destructor holds it while RemoveChild takes it
 * again; LinkLimiter, UnlinkLimiter and CollectConnections rely on their callers to hold it.
 */
#include "shaper/TcpShaper.h"
#include <algorithm>
#include <new>
#include "base/Win32Lock.h"

namespace {

// A negative speed means unlimited; a node always has at least one byte per cycle.
int BudgetPerCycle(int speed) {
    if (speed < 0) speed = 2147483647;
    // Five cycles make a second: 1000 bytes per second give 200 per cycle, and a speed of 3 would
    // give 0 but is raised to 1.
    return std::max(1, speed / 5);
}

}  // namespace

CZunTcpShaper::CZunTcpShaper(const CZunString& name, double weight, int speed)
    : m_Name(name), m_ChildsByName(16), m_MaxSpeed(BudgetPerCycle(speed)), m_Bank(m_MaxSpeed), m_Weight(weight) {
    m_ChildLink.m_pNode = this;
    CreateHistories();
}

CZunTcpShaper::~CZunTcpShaper() {
    CZunLockGuard guard(GlobalSocketLock());
    // Leaving the parent first takes this subtree's limiters off the ancestors' counts in one
    // step; the removals below then change only this node's counts.
    if (m_Shaper) m_Shaper->RemoveChild(this);
    while (L* child = m_Childs.GetFirst()) RemoveChild(child->m_pNode);
    while (CZunTcpLLShaper* limiter = m_ChildsLL.GetFirst()) limiter->Detach();
    for (CZunConnectionInTimeCharacteristics*& history : m_pHistory) {
        delete history;
        history = nullptr;
    }
}

void CZunTcpShaper::CreateHistories() {
    static const int kSizes[4] = {120, 120, 120, 183};
    static const int kPeriods[4] = {1, 60, 3600, 86400};
    bool complete = true;
    for (int i = 0; i < 4; ++i) {
        m_pHistory[i] = new (std::nothrow) CZunConnectionInTimeCharacteristics(kSizes[i], 0, kPeriods[i]);
        complete = complete && m_pHistory[i];
    }
    // The histories exist all together or not at all, because Consume tests only m_pHistory[0]
    // before it uses all four.
    if (complete) return;
    for (CZunConnectionInTimeCharacteristics*& history : m_pHistory) {
        delete history;
        history = nullptr;
    }
}

bool CZunTcpShaper::AddChild(CZunTcpShaper* child) {
    CZunLockGuard guard(GlobalSocketLock());
    // A node hangs in exactly one place, and never below itself.
    if (child->m_Shaper || child->IsLinked() || IsSelfOrAncestor(child)) return false;
    if (m_ChildsByName.Add(child->m_Name, child) != m_ChildsByName.eStored) return false;
    child->m_Shaper = this;
    m_Childs.AddAtEnd(&child->m_ChildLink);
    // AddSubtreeLimiters starts at this node and adjusts busy counts only above it, so this node's
    // own is raised here.
    if (int limiters = child->m_SubtreeLimiterCount) {
        ++m_BusyChildCount;
        AddSubtreeLimiters(limiters);
    }
    return true;
}

bool CZunTcpShaper::RemoveChild(CZunTcpShaper* child) {
    CZunLockGuard guard(GlobalSocketLock());
    if (child->m_Shaper != this) return false;
    CZunDList<L>::Remove(&child->m_ChildLink);
    m_ChildsByName.Remove(child->m_Name);
    child->m_Shaper = nullptr;
    if (int limiters = child->m_SubtreeLimiterCount) {
        --m_BusyChildCount;
        AddSubtreeLimiters(-limiters);
    }
    return true;
}

CZunTcpShaper* CZunTcpShaper::FindChild(const CZunString& name) const {
    CZunTcpShaper* child = nullptr;
    m_ChildsByName.Find(name, &child);
    return child;
}

void CZunTcpShaper::AddCondition(Condition* condition) {
    CZunLockGuard guard(GlobalSocketLock());
    m_Conditions.AddAtEnd(condition);
}

bool CZunTcpShaper::IsSelfOrAncestor(const CZunTcpShaper* node) const {
    for (const CZunTcpShaper* up = this; up; up = up->m_Shaper)
        if (up == node) return true;
    return false;
}

int CZunTcpShaper::Allowed(int want) const {
    // An overdrawn bank counts as 0, and the smallest bank on the way up decides: want 1000 with
    // banks of 600 here and 400 above gives 400.
    int r = std::max(0, std::min(m_Bank, want));
    return m_Shaper ? std::max(0, m_Shaper->Allowed(r)) : r;
}

int CZunTcpShaper::Prune() {
    int limiters = 0;
    for (CZunTcpLLShaper* limiter = m_ChildsLL.GetFirst(); limiter; limiter = m_ChildsLL.GetNext(limiter)) ++limiters;
    for (L *link = m_Childs.GetFirst(), *next; link; link = next) {
        // Deleting the child unlinks its link, so the next one is read beforehand.
        next = m_Childs.GetNext(link);
        CZunTcpShaper* child = link->m_pNode;
        int below = child->Prune();
        if (below == 0) delete child;  // leaves this node on its way
        limiters += below;
    }
    return limiters;
}

void CZunTcpShaper::CollectConnections(CZunPtrAE<CZunTcpLLShaper*>& array, int& n) {
    for (CZunTcpLLShaper* limiter = m_ChildsLL.GetFirst(); limiter; limiter = m_ChildsLL.GetNext(limiter)) {
        CZunTcpLLShaper*& slot = array[n];
        // The check comes before the write and the increment, so after the throw n still counts
        // only filled slots and WakeConnections can use them.
        if (std::uint64_t(n) >= array.Count()) throw 1;
        slot = limiter;
        ++n;
    }
    for (L* link = m_Childs.GetFirst(); link; link = m_Childs.GetNext(link)) link->m_pNode->CollectConnections(array, n);
}

void CZunTcpShaper::LinkLimiter(CZunTcpLLShaper* limiter) {
    m_ChildsLL.AddAtEnd(limiter);
    ++m_LimiterCount;
    AddSubtreeLimiters(1);
}

void CZunTcpShaper::UnlinkLimiter(CZunTcpLLShaper* limiter) {
    CZunDList<CZunTcpLLShaper>::Remove(limiter);
    --m_LimiterCount;
    AddSubtreeLimiters(-1);
}

void CZunTcpShaper::AddSubtreeLimiters(int delta) {
    for (CZunTcpShaper* node = this; node; node = node->m_Shaper) {
        // The parent's busy count changes only when this count crosses between zero and above: 0
        // to 1 adds one, 2 to 3 adds nothing.
        bool had = node->m_SubtreeLimiterCount > 0;
        node->m_SubtreeLimiterCount += delta;
        bool has = node->m_SubtreeLimiterCount > 0;
        if (had != has && node->m_Shaper) node->m_Shaper->m_BusyChildCount += has ? 1 : -1;
    }
}
