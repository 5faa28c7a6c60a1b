// Windows Sockets as the library calls them: the calls, the address records
// in their Windows layout, and the constants with their Windows values. The
// layer translates both to the system's own.
#pragma once
#include "platform/LayerHeader.h"
#include "platform/linux/Types.h"
#include "platform/linux/WsaErrors.h"

#if defined(AF_INET) || defined(SOL_SOCKET) || defined(s6_addr)
#error "system socket headers are in the way: include platform/NativeNet.h before platform/Platform.h"
#endif

namespace win {

using USHORT = std::uint16_t;

// A socket is a file descriptor.
using SOCKET = int;
constexpr SOCKET INVALID_SOCKET = -1;
constexpr int SOCKET_ERROR = -1;

constexpr int AF_INET = 2;
constexpr int AF_INET6 = 23;
constexpr int SOCK_STREAM = 1;
constexpr int SOCK_DGRAM = 2;
constexpr int IPPROTO_IP = 0;
constexpr int IPPROTO_TCP = 6;
constexpr int IPPROTO_UDP = 17;

// Options (setsockopt): levels and names.
constexpr int SOL_SOCKET = 0xffff;
constexpr int SO_KEEPALIVE = 8;
constexpr int TCP_NODELAY = 1;
constexpr int IP_MULTICAST_IF = 9;
constexpr int IP_MULTICAST_TTL = 10;
constexpr int IP_ADD_MEMBERSHIP = 12;

// Receive flags.
constexpr int MSG_PEEK = 2;

constexpr ULONG INADDR_ANY = 0;

struct in_addr {
    ULONG s_addr;  // network order
};

struct in6_addr {
    BYTE s6_addr[16];
};

struct sockaddr {
    USHORT sa_family;
    char sa_data[14];
};

struct sockaddr_in {
    USHORT sin_family;
    USHORT sin_port;  // network order
    in_addr sin_addr;
    char sin_zero[8];
};

struct sockaddr_in6 {
    USHORT sin6_family;
    USHORT sin6_port;  // network order
    ULONG sin6_flowinfo;
    in6_addr sin6_addr;
    ULONG sin6_scope_id;
};

static_assert(sizeof(sockaddr) == 16 && sizeof(sockaddr_in) == 16 && sizeof(sockaddr_in6) == 28,
              "address records keep their Windows size");

struct ip_mreq {
    in_addr imr_multiaddr;
    in_addr imr_interface;
};

struct hostent {
    char* h_name;
    char** h_aliases;
    short h_addrtype;
    short h_length;
    char** h_addr_list;  // null-terminated; each entry h_length bytes, network order
};

constexpr USHORT htons(USHORT v) { return USHORT(v >> 8 | v << 8); }
constexpr USHORT ntohs(USHORT v) { return htons(v); }
constexpr ULONG htonl(ULONG v) { return __builtin_bswap32(v); }
constexpr ULONG ntohl(ULONG v) { return htonl(v); }

struct WSADATA {
    WORD wVersion;
    WORD wHighVersion;
    char szDescription[257];
    char szSystemStatus[129];
};
constexpr WORD MAKEWORD(BYTE low, BYTE high) { return WORD(low | high << 8); }

int WSAStartup(WORD version, WSADATA* data);
int WSACleanup();

SOCKET socket(int af, int type, int protocol);
int bind(SOCKET s, const sockaddr* name, int nameLength);
// A non-blocking connect in progress fails with WSAEWOULDBLOCK, a second
// attempt with WSAEALREADY, and one on a connected socket with WSAEISCONN.
int connect(SOCKET s, const sockaddr* name, int nameLength);
// Sends never raise a signal; a send on a closed connection fails.
int send(SOCKET s, const char* buffer, int length, int flags);
// Sending to the unspecified address (0.0.0.0, ::) fails with WSAEADDRNOTAVAIL.
int sendto(SOCKET s, const char* buffer, int length, int flags, const sockaddr* to, int toLength);
// A datagram longer than the buffer fails with WSAEMSGSIZE and is consumed
// (unless peeked). Every receive call re-enables FD_READ.
int recv(SOCKET s, char* buffer, int length, int flags);
int recvfrom(SOCKET s, char* buffer, int length, int flags, sockaddr* from, int* fromLength);
int setsockopt(SOCKET s, int level, int name, const char* value, int length);
int getsockname(SOCKET s, sockaddr* name, int* nameLength);
int closesocket(SOCKET s);

// The one socket control the library uses: SIO_ADDRESS_LIST_QUERY, the
// host's addresses of the socket's family. `out` receives a
// SOCKET_ADDRESS_LIST whose entries point into `out` itself; when it is too
// small the call fails with WSAEFAULT and `done` says the size needed.
constexpr DWORD SIO_ADDRESS_LIST_QUERY = 0x48000016;

struct SOCKET_ADDRESS {
    sockaddr* lpSockaddr;
    int iSockaddrLength;
};

struct SOCKET_ADDRESS_LIST {
    int iAddressCount;
    SOCKET_ADDRESS Address[1];
};

int WSAIoctl(SOCKET s, DWORD code, void* in, DWORD inSize, void* out, DWORD outSize, DWORD* done, void* overlapped,
             void* completion);

// Thread-safe: the result belongs to the calling thread until its next call.
// IPv4 answers only; a failed lookup gives null with WSAHOST_NOT_FOUND, or
// WSATRY_AGAIN when the name server failed or did not answer.
hostent* gethostbyname(const char* name);

// Network events.
constexpr LONG FD_READ_BIT = 0;
constexpr LONG FD_WRITE_BIT = 1;
constexpr LONG FD_CONNECT_BIT = 4;
constexpr LONG FD_CLOSE_BIT = 5;
constexpr LONG FD_MAX_EVENTS = 10;
constexpr LONG FD_READ = 1 << FD_READ_BIT;
constexpr LONG FD_WRITE = 1 << FD_WRITE_BIT;
constexpr LONG FD_CONNECT = 1 << FD_CONNECT_BIT;
constexpr LONG FD_CLOSE = 1 << FD_CLOSE_BIT;

struct WSANETWORKEVENTS {
    LONG lNetworkEvents;
    int iErrorCode[FD_MAX_EVENTS];
};

using WSAEVENT = HANDLE;
inline WSAEVENT const WSA_INVALID_EVENT = nullptr;

// Manual-reset events, not signalled at creation.
WSAEVENT WSACreateEvent();
BOOL WSACloseEvent(WSAEVENT event);
BOOL WSAResetEvent(WSAEVENT event);

// Makes the socket non-blocking, replaces its selected events, clears its
// record and records at once the selected conditions that already hold.
// Mask 0 ends the association.
int WSAEventSelect(SOCKET s, WSAEVENT event, LONG networkEvents);
// Returns the recorded events with one error code each (after recording what
// holds right now), clears the record and resets `event` when given.
int WSAEnumNetworkEvents(SOCKET s, WSAEVENT event, WSANETWORKEVENTS* events);

}  // namespace win
