// The records behind the error handles: a text record, and one kind per
// source of the error code. Each builds its text once, in its constructor,
// from the code it is given.
#pragma once
#include "errors/XTOOError.h"
#include "platform/Platform.h"

class CZunOwnedSocket;

// A record with an optional text in a heap block of its own.
class XTOOErrMsgImp : public XTOOError::XTOOBaseErrorImp {
public:
    XTOOErrMsgImp() = default;
    const char* GetText() override { return m_Msg; }

    // Puts `s` (null counts as "") in front of the text. Leaves the text as
    // it is when memory runs out.
    void Prepend(const char* s);

protected:
    ~XTOOErrMsgImp() override;
    // Stores a heap copy of `text` (null: no text); throws on exhaustion.
    void SetText(const char* text);

    char* m_Msg = nullptr;
};

// The text of a Winsock code.
class XTOOWsaErrImp : public XTOOErrMsgImp {
public:
    explicit XTOOWsaErrImp(int code);
    int m_Code;
};

// A failed socket call: "[prefix:]message " and the Winsock text. Owns the
// socket it is given and deletes it with itself.
class XTOOSockErrImp : public XTOOWsaErrImp {
public:
    XTOOSockErrImp(int code, const char* msg, const char* prefix, CZunOwnedSocket* socket);
    CZunOwnedSocket* m_pSocket;

protected:
    ~XTOOSockErrImp() override;
};

// The text of an errno value.
class XTOOErrnoImp : public XTOOErrMsgImp {
public:
    explicit XTOOErrnoImp(int err);
    int m_Errno;
};

// The text of a Win32 code: none for code 0, else "Error code=%d (%s)".
class XTOOGetLastErrorImp : public XTOOErrMsgImp {
public:
    explicit XTOOGetLastErrorImp(win::DWORD code);
    win::DWORD m_Code;
};

// A finished connection: no text, and the socket it owns.
class XTOOSockCloseImp : public XTOOError::XTOOBaseErrorImp {
public:
    explicit XTOOSockCloseImp(CZunOwnedSocket* socket) : m_pSocket(socket) {}
    const char* GetText() override { return ""; }
    CZunOwnedSocket* m_pSocket;

protected:
    ~XTOOSockCloseImp() override;
};

// Creates a record. The arguments are evaluated before the allocation, so a
// code read from the system is the failure's, whatever the allocator does.
template <class Imp, class... Args>
Imp* NewErrorImp(Args... args) {
    return new Imp(args...);
}
