// The Winsock text of an error code, and the per-thread substitutions that
// may stand in for it.
#pragma once
#include "errors/XTOOError.h"
#include "text/ZunString.h"

// "Connection is closed by remote host" for kWsaClosedByPeer, "" for 0; otherwise the
// code's name and the system's text, "name - text" when both exist, and
// "Winsock error <code>" when neither does.
CZunString WsaCodeText(int code);

// Copies into `err` the error that stands in for `code` on the calling
// thread; false when there is none.
bool SubstituteMsg(int code, XTOOError& err);

struct SubstMsgErr;

// For its lifetime, the text of `err` stands in for the Winsock text of
// `code` in errors built on the thread that created it.
class CZunWsaMsgSubst {
public:
    CZunWsaMsgSubst(int code, const XTOOError& err);
    ~CZunWsaMsgSubst();
    CZunWsaMsgSubst(const CZunWsaMsgSubst&) = delete;
    CZunWsaMsgSubst& operator=(const CZunWsaMsgSubst&) = delete;

private:
    SubstMsgErr* m_pItem;
};
