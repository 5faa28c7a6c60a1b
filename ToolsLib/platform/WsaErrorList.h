// The Windows Sockets error codes, as WSAGetLastError reports them: one
// entry X(name, value, space) each. The Linux backend defines every code from
// it, in namespace `space`: win for the codes the Windows build also brings
// into win, linuxlayer for the rest, which code above the layer cannot name.
// The Windows backend checks the values against the system's, and the error
// texts take the names from it.
#pragma once
#include "platform/LayerHeader.h"

// The user supplies X, and the list expands it once per entry with nothing in between, so X must
// bring its own semicolon or comma. With X defined as "case value: return #name;", the entry for
// 10035 becomes a case that returns the text WSAEWOULDBLOCK. Every line but the last must end in a
// backslash, and a line comment inside would swallow the entries after it. Keep the values
// distinct, or such a switch no longer compiles. Look-alikes are separate codes: WSAECANCELLED is
// 10103, WSA_E_CANCELLED is 10111. WSA_QOS_EUNKOWNPSOBJ is spelled as Windows spells it.
#define ZUN_WSA_ERRORS(X)                            \
    X(WSAEINTR, 10004, linuxlayer)                   \
    X(WSAEBADF, 10009, linuxlayer)                   \
    X(WSAEACCES, 10013, linuxlayer)                  \
    X(WSAEFAULT, 10014, win)                         \
    X(WSAEINVAL, 10022, win)                         \
    X(WSAEMFILE, 10024, linuxlayer)                  \
    X(WSAEWOULDBLOCK, 10035, win)                    \
    X(WSAEINPROGRESS, 10036, linuxlayer)             \
    X(WSAEALREADY, 10037, win)                       \
    X(WSAENOTSOCK, 10038, win)                       \
    X(WSAEDESTADDRREQ, 10039, linuxlayer)            \
    X(WSAEMSGSIZE, 10040, win)                       \
    X(WSAEPROTOTYPE, 10041, linuxlayer)              \
    X(WSAENOPROTOOPT, 10042, linuxlayer)             \
    X(WSAEPROTONOSUPPORT, 10043, linuxlayer)         \
    X(WSAESOCKTNOSUPPORT, 10044, linuxlayer)         \
    X(WSAEOPNOTSUPP, 10045, linuxlayer)              \
    X(WSAEPFNOSUPPORT, 10046, linuxlayer)            \
    X(WSAEAFNOSUPPORT, 10047, win)                   \
    X(WSAEADDRINUSE, 10048, win)                     \
    X(WSAEADDRNOTAVAIL, 10049, win)                  \
    X(WSAENETDOWN, 10050, linuxlayer)                \
    X(WSAENETUNREACH, 10051, win)                    \
    X(WSAENETRESET, 10052, linuxlayer)               \
    X(WSAECONNABORTED, 10053, win)                   \
    X(WSAECONNRESET, 10054, win)                     \
    X(WSAENOBUFS, 10055, linuxlayer)                 \
    X(WSAEISCONN, 10056, win)                        \
    X(WSAENOTCONN, 10057, win)                       \
    X(WSAESHUTDOWN, 10058, linuxlayer)               \
    X(WSAETOOMANYREFS, 10059, linuxlayer)            \
    X(WSAETIMEDOUT, 10060, win)                      \
    X(WSAECONNREFUSED, 10061, win)                   \
    X(WSAELOOP, 10062, linuxlayer)                   \
    X(WSAENAMETOOLONG, 10063, linuxlayer)            \
    X(WSAEHOSTDOWN, 10064, linuxlayer)               \
    X(WSAEHOSTUNREACH, 10065, linuxlayer)            \
    X(WSAENOTEMPTY, 10066, linuxlayer)               \
    X(WSAEPROCLIM, 10067, linuxlayer)                \
    X(WSAEUSERS, 10068, linuxlayer)                  \
    X(WSAEDQUOT, 10069, linuxlayer)                  \
    X(WSAESTALE, 10070, linuxlayer)                  \
    X(WSAEREMOTE, 10071, linuxlayer)                 \
    X(WSASYSNOTREADY, 10091, linuxlayer)             \
    X(WSAVERNOTSUPPORTED, 10092, linuxlayer)         \
    X(WSANOTINITIALISED, 10093, linuxlayer)          \
    X(WSAEDISCON, 10101, linuxlayer)                 \
    X(WSAENOMORE, 10102, linuxlayer)                 \
    X(WSAECANCELLED, 10103, linuxlayer)              \
    X(WSAEINVALIDPROCTABLE, 10104, linuxlayer)       \
    X(WSAEINVALIDPROVIDER, 10105, linuxlayer)        \
    X(WSAEPROVIDERFAILEDINIT, 10106, linuxlayer)     \
    X(WSASYSCALLFAILURE, 10107, linuxlayer)          \
    X(WSASERVICE_NOT_FOUND, 10108, linuxlayer)       \
    X(WSATYPE_NOT_FOUND, 10109, linuxlayer)          \
    X(WSA_E_NO_MORE, 10110, linuxlayer)              \
    X(WSA_E_CANCELLED, 10111, linuxlayer)            \
    X(WSAEREFUSED, 10112, linuxlayer)                \
    X(WSAHOST_NOT_FOUND, 11001, win)                 \
    X(WSATRY_AGAIN, 11002, linuxlayer)               \
    X(WSANO_RECOVERY, 11003, linuxlayer)             \
    X(WSANO_DATA, 11004, linuxlayer)                 \
    X(WSA_QOS_RECEIVERS, 11005, linuxlayer)          \
    X(WSA_QOS_SENDERS, 11006, linuxlayer)            \
    X(WSA_QOS_NO_SENDERS, 11007, linuxlayer)         \
    X(WSA_QOS_NO_RECEIVERS, 11008, linuxlayer)       \
    X(WSA_QOS_REQUEST_CONFIRMED, 11009, linuxlayer)  \
    X(WSA_QOS_ADMISSION_FAILURE, 11010, linuxlayer)  \
    X(WSA_QOS_POLICY_FAILURE, 11011, linuxlayer)     \
    X(WSA_QOS_BAD_STYLE, 11012, linuxlayer)          \
    X(WSA_QOS_BAD_OBJECT, 11013, linuxlayer)         \
    X(WSA_QOS_TRAFFIC_CTRL_ERROR, 11014, linuxlayer) \
    X(WSA_QOS_GENERIC_ERROR, 11015, linuxlayer)      \
    X(WSA_QOS_ESERVICETYPE, 11016, linuxlayer)       \
    X(WSA_QOS_EFLOWSPEC, 11017, linuxlayer)          \
    X(WSA_QOS_EPROVSPECBUF, 11018, linuxlayer)       \
    X(WSA_QOS_EFILTERSTYLE, 11019, linuxlayer)       \
    X(WSA_QOS_EFILTERTYPE, 11020, linuxlayer)        \
    X(WSA_QOS_EFILTERCOUNT, 11021, linuxlayer)       \
    X(WSA_QOS_EOBJLENGTH, 11022, linuxlayer)         \
    X(WSA_QOS_EFLOWCOUNT, 11023, linuxlayer)         \
    X(WSA_QOS_EUNKOWNPSOBJ, 11024, linuxlayer)       \
    X(WSA_QOS_EPOLICYOBJ, 11025, linuxlayer)         \
    X(WSA_QOS_EFLOWDESC, 11026, linuxlayer)          \
    X(WSA_QOS_EPSFLOWSPEC, 11027, linuxlayer)        \
    X(WSA_QOS_EPSFILTERSPEC, 11028, linuxlayer)      \
    X(WSA_QOS_ESDMODEOBJ, 11029, linuxlayer)         \
    X(WSA_QOS_ESHAPERATEOBJ, 11030, linuxlayer)      \
    X(WSA_QOS_RESERVED_PETYPE, 11031, linuxlayer)
