// The positional arguments of the run modes and their defaults. Positions
// count from argument 1, the mode text; absent arguments keep the defaults.
#pragma once
#include <cstdint>

// Reads a decimal int as "%d" does (leading blanks, a sign, digits, anything
// after them ignored). Text that is no number, or a number that does not fit
// an int, leaves `number` as it was.
void ReadNumber(const char* text, int& number);

// /mr, /ms, /mp: IfIp McIp Port, and ttl for /ms.
struct MulticastArguments {
    std::uint32_t ifIp = 0;           // 0.0.0.0
    std::uint32_t mcIp = 0xE0000000;  // 224.0.0.0
    int port = 6000;                  // the sockets use its low 16 bits; messages print it as read
    int ttl = 0;
};
MulticastArguments ReadMulticastArguments(int argc, const char* const* argv);

// /udpr, /udps: Port Ip. A non-zero IPv4 address selects the IPv4 object;
// otherwise the IPv6 one with `ipv6` (:: unless argument 3 is IPv6 text).
struct UdpArguments {
    int port = 6000;
    std::uint32_t ipv4 = 0;
    unsigned char ipv6[16] = {};
};
UdpArguments ReadUdpArguments(int argc, const char* const* argv);

// TCP terminal: Server[:Port] filein fileout, the server being argument 1.
struct TerminalArguments {
    const char* server;
    const char* fileIn;
    const char* fileOut;
};
TerminalArguments ReadTerminalArguments(int argc, const char* const* argv);
