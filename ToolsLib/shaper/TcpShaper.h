// A node of the shaper tree: a weight among its siblings, a byte budget per
// cycle and the limiters of the connections hung under it. A node directly
// under a top-level node shares its budget out over its subtree once per
// cycle by weight (a weighted max-min water filling).
#pragma once
#include "base/DList.h"
#include "base/Ptr.h"
#include "base/UnivHash.h"
#include "shaper/ConnectionHistory.h"
#include "shaper/TcpLLShaper.h"
#include "text/ZunString.h"

class CZunTcpShaper : public CZunDLink {  // the link sits in the tree's list of top-level nodes
public:
    // The record by which a node sits in its parent's child list.
    struct L : CZunDLink {
        CZunTcpShaper* m_pNode;
    };
    // While a node has a condition, its connections hear of every completed
    // second (CZunShapedConnection::OnShaperPass).
    struct Condition : CZunDLink {};

    // `speed` is the most bytes per second, below 0 for unlimited.
    CZunTcpShaper(const CZunString& name, double weight, int speed);
    CZunTcpShaper(const CZunTcpShaper&) = delete;
    CZunTcpShaper& operator=(const CZunTcpShaper&) = delete;
    // Leaves its parent; its children are left without a parent and its
    // limiters unattached, so nothing keeps pointing at it.
    ~CZunTcpShaper();

    // False, with both nodes unchanged, when `child` already has a parent,
    // is a top-level node, is this node or one of its ancestors, or its name
    // is taken among this node's children.
    bool AddChild(CZunTcpShaper* child);
    // False when this node is not child's parent.
    bool RemoveChild(CZunTcpShaper* child);
    CZunTcpShaper* FindChild(const CZunString& name) const;
    // Takes the condition over; it is deleted with the node.
    void AddCondition(Condition* condition);
    // The children in the order they were added.
    CZunTcpShaper* FirstChild() const { return NodeOf(m_Childs.GetFirst()); }
    CZunTcpShaper* NextChild(const CZunTcpShaper* child) const { return NodeOf(m_Childs.GetNext(&child->m_ChildLink)); }

    // What this node and all its ancestors still allow in this cycle, at most `want`.
    int Allowed(int want) const;
    // Deletes the child subtrees that hold no limiter; returns the number of
    // limiters in the subtree.
    int Prune();
    // Appends the subtree's limiters at array[n], n + 1, ... and advances n;
    // throws the int 1 when the array cannot grow.
    void CollectConnections(CZunPtrAE<CZunTcpLLShaper*>& array, int& n);

    // Shares this node's budget out over its subtree (a node directly under
    // a top-level node) and publishes every limiter's allowance.
    void DistributeCycle();
    // The end of a cycle for the subtree: second sums, history samples when
    // `tick` (the second just completed, or 0) is set, refilled banks.
    void EndCycle(int tick);

    const CZunString& GetName() const { return m_Name; }
    CZunTcpShaper* GetParent() const { return m_Shaper; }
    double GetWeight() const { return m_Weight; }
    int GetMaxSpeed() const { return m_MaxSpeed; }
    int GetBank() const { return m_Bank; }
    int GetBytesThisCycle() const { return m_V; }
    int GetBytesLastSecond() const { return m_VAverageLast; }
    // History i (periods 1, 60, 3600, 86400 s), or null when they could not be made.
    CZunConnectionInTimeCharacteristics* GetHistory(int i) const { return m_pHistory[i]; }
    int GetLimiterCount() const { return m_LimiterCount; }
    int GetSubtreeLimiterCount() const { return m_SubtreeLimiterCount; }
    int GetBusyChildCount() const { return m_BusyChildCount; }

private:
    friend class CZunTcpLLShaper;  // attaching, detaching and consuming

    enum EPhase {
        eReset = 0,
        eShareOut = 1,
        eGiveBack = 2,
        eKeepFirst = 3,
        eReclaimIdle = 4,
        eKeepReserved = 5,
        eReclaimExcess = 6,
        ePublish = 7,
    };

    static CZunTcpShaper* NodeOf(const L* link) { return link ? link->m_pNode : nullptr; }
    void Step(int phase, int& count);
    void StepChildren(int phase, int& count);
    void RunPhase(int last);
    void Reset();
    void ShareOut(int& count);
    void GiveBack(int& count);
    void KeepShares(int phase);
    void ReclaimIdle(int& count);
    void ReclaimExcess(int& count);
    void Publish();
    void TickSocket(CZunTcpLLShaper& limiter, int tick);

    void LinkLimiter(CZunTcpLLShaper* limiter);
    void UnlinkLimiter(CZunTcpLLShaper* limiter);
    // Adds delta to the subtree limiter counts of this node and its ancestors.
    void AddSubtreeLimiters(int delta);
    bool IsSelfOrAncestor(const CZunTcpShaper* node) const;
    void CreateHistories();

    CZunString m_Name;
    CZunUnivHash_New_KeyIsClass<CZunString, CZunTcpShaper*> m_ChildsByName;
    int m_MaxSpeed;  // budget per cycle
    int m_Bank;      // bytes still allowed in this cycle; negative when overdrawn
    double m_Weight;
    int m_V = 0;             // bytes moved through the node in this cycle
    int m_VTempSum = 0;      // bytes moved in the current second, cycles so far
    int m_VAverageLast = 0;  // bytes moved in the last completed second

    // State of the current distribution.
    double m_Share = 0;     // the amount held by the node
    double m_Received = 0;  // the amount given to it from above; at most m_Max
    double m_Max = 0;       // the most it may receive
    bool m_bFullFilled = false;

    // Attached limiters: directly, in the whole subtree, and the children
    // whose subtree has any.
    int m_LimiterCount = 0;
    int m_SubtreeLimiterCount = 0;
    int m_BusyChildCount = 0;

    CZunTcpShaper* m_Shaper = nullptr;  // the parent; null for a top-level or a loose node
    L m_ChildLink;
    CZunConnectionInTimeCharacteristics* m_pHistory[4] = {};
    CZunDList<L> m_Childs;
    CZunDList<CZunTcpLLShaper> m_ChildsLL;
    CZunDListAD<Condition> m_Conditions;
};
