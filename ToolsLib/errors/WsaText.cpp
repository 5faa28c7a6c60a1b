/*
 * Builds the readable text of a Winsock code and keeps a process-wide list of errors that replace
 * it. A CZunWsaMsgSubst links its entry in when constructed and takes it out when destroyed, while
 * SubstituteMsg searches by code and calling thread. One lock guards the list.
 */
#include "errors/WsaText.h"

#include "base/DList.h"
#include "base/Win32Lock.h"
#include "errors/SystemText.h"
#include "errors/WsaErrorNames.h"

struct SubstMsgErr : CZunDLink {
    XTOOError m_Err;
    int m_Code;
    win::DWORD m_ThreadId;
};

namespace {

struct SubstList {
    CZunWin32Lock m_Lock;
    CZunDListAD<SubstMsgErr> m_Items;
};

SubstList& Substitutions() {
    static SubstList list;
    return list;
}

}  // namespace

CZunString WsaCodeText(int code) {
    if (code == kWsaClosedByPeer) return "Connection is closed by remote host";
    if (code == 0) return "";
    const char* name = FindWsaErrorName(code);
    CZunString system = SystemMessageText(win::DWORD(code));
    if (name && system.GetLength()) return CZunString::FormatNew("%s - %s", name, system.GetBuffer());
    if (system.GetLength()) return system;
    if (name) return name;
    return CZunString::FormatNew("Winsock error %d", code);
}

bool SubstituteMsg(int code, XTOOError& err) {
    SubstList& list = Substitutions();
    win::DWORD thread = win::GetCurrentThreadId();
    CZunLockGuard guard(list.m_Lock);
    // Entries join at the end and the search starts at the front, so of two nested substitutions
    // for one code on one thread the older wins.
    for (SubstMsgErr* item = list.m_Items.GetFirst(); item; item = list.m_Items.GetNext(item)) {
        if (item->m_Code == code && item->m_ThreadId == thread) {
            err = item->m_Err;
            return true;
        }
    }
    return false;
}

CZunWsaMsgSubst::CZunWsaMsgSubst(int code, const XTOOError& err) : m_pItem(new SubstMsgErr) {
    // The entry is filled before it is linked, so no search meets it half set.
    m_pItem->m_Err = err;
    m_pItem->m_Code = code;
    m_pItem->m_ThreadId = win::GetCurrentThreadId();
    SubstList& list = Substitutions();
    CZunLockGuard guard(list.m_Lock);
    list.m_Items.AddAtEnd(m_pItem);
}

CZunWsaMsgSubst::~CZunWsaMsgSubst() {
    SubstList& list = Substitutions();
    {
        CZunLockGuard guard(list.m_Lock);
        CZunDList<SubstMsgErr>::Remove(m_pItem);
    }
    // Already unlinked, the entry is out of reach of other threads and can be deleted outside the
    // lock.
    delete m_pItem;
}
