/*
 * Captures errno or the Win32 last error in a record, and lets derived classes replace that record
 * through Adopt.
 */
#include "errors/SystemErrors.h"

#include <cerrno>

#include "errors/ErrorRecords.h"

XTOOErrno::XTOOErrno() : XTOOError(NewErrorImp<XTOOErrnoImp>(errno)) {}

XTOOLastError::XTOOLastError() : XTOOError(NewErrorImp<XTOOGetLastErrorImp>(win::GetLastError())) {}

XTOOLastError::XTOOLastError(win::DWORD code) : XTOOError(NewErrorImp<XTOOGetLastErrorImp>(code)) {}

void XTOOLastError::SetError(win::DWORD code, const char* text) {
    XTOOGetLastErrorImp* imp = NewErrorImp<XTOOGetLastErrorImp>(code);
    // Each call adds in front, so the blank goes first: "open" ends up as "open Error code=2
    // (...)".
    imp->Prepend(" ");
    imp->Prepend(text);
    Adopt(imp);
}

void XTOOLastError::ResetError() {
    auto* imp = static_cast<XTOOGetLastErrorImp*>(m_Imp);
    if (imp && imp->m_Code == 0 && !imp->GetText()) return;
    Adopt(NewErrorImp<XTOOGetLastErrorImp>(win::DWORD(0)));
}
