// The system's socket headers, for the layer's own sources (and tests that
// need a native peer). The system's constants are captured in namespace posix
// and their macros removed, so that the layer's names of the same spelling
// (win::AF_INET, win::SOL_SOCKET, win::htons...) keep their Windows meaning.
// Include this before "platform/Platform.h".
#pragma once
#include "platform/LayerHeader.h"
#include <arpa/inet.h>
#include <fcntl.h>
#include <netdb.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/ioctl.h>
#include <sys/socket.h>
#include <unistd.h>

namespace posix {

constexpr int kAfInet = AF_INET;
constexpr int kAfInet6 = AF_INET6;
constexpr int kSockStream = SOCK_STREAM;
constexpr int kSockDgram = SOCK_DGRAM;
constexpr int kSolSocket = SOL_SOCKET;
constexpr int kSoKeepAlive = SO_KEEPALIVE;
constexpr int kSoError = SO_ERROR;
constexpr int kSoType = SO_TYPE;
constexpr int kIpProtoIp = IPPROTO_IP;
constexpr int kIpProtoTcp = IPPROTO_TCP;
constexpr int kIpProtoIpv6 = IPPROTO_IPV6;
constexpr int kTcpNoDelay = TCP_NODELAY;
constexpr int kIpMulticastIf = IP_MULTICAST_IF;
constexpr int kIpMulticastTtl = IP_MULTICAST_TTL;
constexpr int kIpAddMembership = IP_ADD_MEMBERSHIP;
constexpr int kIpMulticastAll = IP_MULTICAST_ALL;
constexpr int kIpv6V6Only = IPV6_V6ONLY;
constexpr int kMsgPeek = MSG_PEEK;
constexpr int kMsgTrunc = MSG_TRUNC;
constexpr int kMsgNoSignal = MSG_NOSIGNAL;

}  // namespace posix

#undef AF_INET
#undef AF_INET6
#undef SOCK_STREAM
#undef SOCK_DGRAM
#undef SOL_SOCKET
#undef SO_KEEPALIVE
#undef IPPROTO_IP
#undef IPPROTO_TCP
#undef IPPROTO_UDP
#undef TCP_NODELAY
#undef IP_MULTICAST_IF
#undef IP_MULTICAST_TTL
#undef IP_ADD_MEMBERSHIP
#undef MSG_PEEK
#undef INADDR_ANY
#undef INADDR_LOOPBACK
#undef s6_addr
#undef h_addr
#undef htons
#undef htonl
#undef ntohs
#undef ntohl
