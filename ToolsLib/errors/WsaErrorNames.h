// The Winsock constant names of the error codes, written as text.
#pragma once

// The library's own Winsock-style code: the peer closed the connection.
constexpr int kWsaClosedByPeer = 9999;

struct WsaErrorName {
    int m_Code;
    const char* m_Name;
};

// Searched from the front; ends at the first entry without a name.
extern const WsaErrorName WsaErrorNames[];

// The name of `code`, or null.
const char* FindWsaErrorName(int code);
