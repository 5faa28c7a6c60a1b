/*
 * Copies, assigns and destroys error handles by counting references on a shared record, which may
 * be null.
 */
#include "errors/XTOOError.h"

#include "base/AssignRef.h"

XTOOError::XTOOError(const XTOOError& other) { AssignRef(m_Imp, other.m_Imp); }

XTOOError& XTOOError::operator=(const XTOOError& other) {
    AssignRef(m_Imp, other.m_Imp);
    return *this;
}

XTOOError::~XTOOError() {
    if (m_Imp) m_Imp->Release();
}

const char* XTOOError::GetText() const { return m_Imp ? m_Imp->GetText() : ""; }

void XTOOError::Adopt(XTOOBaseErrorImp* fresh) {
    AssignRef(m_Imp, fresh);
    // Reached through the pointer unchecked, so `fresh` must not be null.
    fresh->Release();
}
