// The per-cycle distribution of a node's budget over its subtree, and the
// bookkeeping at the end of each cycle.
#include "shaper/TcpShaper.h"
#include <algorithm>
#include "shaper/ShapedConnection.h"

namespace {

const double kNoLimit = 2147483647.0;
// Shares below this are rounding dust, not budget.
const double kDust = 0.0001;

}  // namespace

void CZunTcpShaper::DistributeCycle() {
    if (m_Shaper) {
        m_Shaper->m_Share = 0;
        m_Shaper->m_Max = kNoLimit;
        m_Shaper->m_bFullFilled = false;
    }
    int count = 0;
    Step(eReset, count);
    m_Share = m_Max;
    // Weighted shares; then the idle connections' shares go to the busy
    // ones; then what a connection got beyond last cycle's bytes goes to the
    // others.
    RunPhase(eKeepFirst);
    Step(eReclaimIdle, count);
    RunPhase(eKeepReserved);
    Step(eReclaimExcess, count);
    RunPhase(ePublish);
}

// Shares out until no pass fills anyone up and nothing comes back from below;
// every repeat fills up at least one node or limiter, so the loop ends.
void CZunTcpShaper::RunPhase(int last) {
    int count;
    bool filled;
    do {
        filled = false;
        do {
            count = 0;
            Step(eShareOut, count);
            filled = filled || count != 0;
        } while (count != 0);
        count = 0;
        Step(eGiveBack, count);
    } while (count != 0 || (m_Share > kDust && filled));
    count = 0;
    Step(last, count);
}

void CZunTcpShaper::Step(int phase, int& count) {
    switch (phase) {
        case eReset:
            Reset();
            return;
        case eShareOut:
            ShareOut(count);
            return;
        case eGiveBack:
            GiveBack(count);
            return;
        case eReclaimIdle:
            ReclaimIdle(count);
            return;
        case eReclaimExcess:
            ReclaimExcess(count);
            return;
        case ePublish:
            Publish();
            return;
        case eKeepFirst:
        case eKeepReserved:
            KeepShares(phase);
            return;
        default:
            return;
    }
}

// Records each limiter's allocation as it stands after a phase.
void CZunTcpShaper::KeepShares(int phase) {
    int none = 0;
    StepChildren(phase, none);
    for (CZunTcpLLShaper* l = m_ChildsLL.GetFirst(); l; l = m_ChildsLL.GetNext(l))
        (phase == eKeepFirst ? l->m_v2 : l->m_Reserved) = l->m_v1;
}

void CZunTcpShaper::StepChildren(int phase, int& count) {
    for (L* link = m_Childs.GetFirst(); link; link = m_Childs.GetNext(link)) link->m_pNode->Step(phase, count);
}

void CZunTcpShaper::Reset() {
    m_Share = 0;
    m_Received = 0;
    m_Max = m_MaxSpeed > 0 ? m_MaxSpeed : kNoLimit;
    m_bFullFilled = false;
    int none = 0;
    StepChildren(eReset, none);
    for (CZunTcpLLShaper* l = m_ChildsLL.GetFirst(); l; l = m_ChildsLL.GetNext(l)) {
        l->m_v1 = l->m_v2 = l->m_Reserved = 0;
        l->m_Max = l->m_MaxSpeedLimit > 0 ? l->m_MaxSpeedLimit : kNoLimit;
        l->m_bFullFilled = false;
    }
}

// One pass of water filling: the share held now goes out by weight to the
// children and limiters not yet full; whoever reaches its maximum is full.
void CZunTcpShaper::ShareOut(int& count) {
    if (m_Share > kDust) {
        const double s = m_Share;
        double w = 0;
        for (L* link = m_Childs.GetFirst(); link; link = m_Childs.GetNext(link))
            if (!link->m_pNode->m_bFullFilled) w += link->m_pNode->m_Weight;
        for (CZunTcpLLShaper* l = m_ChildsLL.GetFirst(); l; l = m_ChildsLL.GetNext(l))
            if (!l->m_bFullFilled) w += l->m_Weight;
        if (w > 0) {
            for (L* link = m_Childs.GetFirst(); link; link = m_Childs.GetNext(link)) {
                CZunTcpShaper& y = *link->m_pNode;
                if (y.m_bFullFilled) continue;
                // Against what the child has received in this distribution,
                // not what it still holds: it passes its share on every pass.
                double g = s * y.m_Weight / w;
                if (y.m_Received + g >= y.m_Max) {
                    g = y.m_Max - y.m_Received;
                    y.m_bFullFilled = true;
                    ++count;
                }
                y.m_Received += g;
                y.m_Share += g;
                m_Share -= g;
            }
            for (CZunTcpLLShaper* l = m_ChildsLL.GetFirst(); l; l = m_ChildsLL.GetNext(l)) {
                if (l->m_bFullFilled) continue;
                double g = s * l->m_Weight / w;
                if (l->m_v1 + g >= l->m_Max) {
                    // A connection that moved less than its cap last cycle
                    // is charged only for what it moved.
                    g = l->m_Max > l->m_V ? l->m_V - l->m_v1 : l->m_Max - l->m_v1;
                    l->m_v1 = l->m_Max;
                    l->m_bFullFilled = true;
                    ++count;
                } else {
                    l->m_v1 += g;
                }
                m_Share -= g;
            }
        }
    }
    StepChildren(eShareOut, count);
}

// A node below the distributing one hands what it could not place back up.
void CZunTcpShaper::GiveBack(int& count) {
    if (m_Shaper && m_Shaper->m_Shaper && m_Share > kDust) {
        m_Shaper->m_Share += m_Share;
        m_Share = 0;
        m_bFullFilled = true;
        ++count;
    }
    StepChildren(eGiveBack, count);
}

// Connections that moved nothing last cycle keep their allocation but free
// its budget for the others.
void CZunTcpShaper::ReclaimIdle(int& count) {
    StepChildren(eReclaimIdle, count);
    for (CZunTcpLLShaper* l = m_ChildsLL.GetFirst(); l; l = m_ChildsLL.GetNext(l)) {
        if (l->m_bFullFilled || l->m_V != 0) continue;
        l->m_bFullFilled = true;
        m_Share += l->m_v1;
        ++count;
    }
}

// Connections allocated more than they moved last cycle free the excess.
void CZunTcpShaper::ReclaimExcess(int& count) {
    StepChildren(eReclaimExcess, count);
    for (CZunTcpLLShaper* l = m_ChildsLL.GetFirst(); l; l = m_ChildsLL.GetNext(l)) {
        if (l->m_bFullFilled || l->m_v1 <= l->m_V) continue;
        l->m_bFullFilled = true;
        m_Share += l->m_v1 - l->m_V;
        ++count;
    }
}

void CZunTcpShaper::Publish() {
    int none = 0;
    StepChildren(ePublish, none);
    for (CZunTcpLLShaper* l = m_ChildsLL.GetFirst(); l; l = m_ChildsLL.GetNext(l)) {
        l->m_ReservedBytes = int(l->m_Reserved + 0.5);
        l->m_AllowedBytes = int(l->m_v1 + 0.5);
    }
}

void CZunTcpShaper::EndCycle(int tick) {
    // The four histories' counters run together (Consume adds to all of them).
    if (tick && m_pHistory[0]) SampleHistoryRow(m_pHistory, m_pHistory[0]->GetCounter());
    m_VTempSum += m_V;
    if (tick) {
        m_VAverageLast = m_VTempSum;
        m_VTempSum = 0;
    }
    // Budget left over does not carry over; an overdraft does.
    m_Bank = m_Bank >= 0 ? m_MaxSpeed : std::max(0, m_Bank + m_MaxSpeed);
    m_V = 0;
    for (CZunTcpLLShaper* l = m_ChildsLL.GetFirst(); l; l = m_ChildsLL.GetNext(l)) {
        l->m_VTempSum += l->m_V;
        l->m_V = 0;
        if (tick) {
            l->m_VAverageLast = l->m_VTempSum;
            l->m_VTempSum = 0;
            if (!m_Conditions.IsEmpty()) TickSocket(*l, tick);
        }
    }
    for (L *link = m_Childs.GetFirst(), *next; link; link = next) {
        next = m_Childs.GetNext(link);
        link->m_pNode->EndCycle(tick);
    }
}

// Both limiters of a connection report the pass; the connection runs its hook
// once.
void CZunTcpShaper::TickSocket(CZunTcpLLShaper& limiter, int tick) {
    if (limiter.m_pSocket) limiter.m_pSocket->OnShaperPass(this, tick);
}
