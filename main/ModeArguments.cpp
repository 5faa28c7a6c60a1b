#include "ModeArguments.h"

#include <cerrno>
#include <climits>
#include <cstdlib>

#include "text/AddressText.h"

void ReadNumber(const char* text, int& number) {
    char* end = nullptr;
    errno = 0;
    long value = std::strtol(text, &end, 10);
    if (end == text || errno == ERANGE || value < INT_MIN || value > INT_MAX) return;
    number = int(value);
}

MulticastArguments ReadMulticastArguments(int argc, const char* const* argv) {
    MulticastArguments args;
    // An address that does not parse keeps its default.
    if (argc > 2) ParseIpv4(argv[2], &args.ifIp);
    if (argc > 3) ParseIpv4(argv[3], &args.mcIp);
    if (argc > 4) ReadNumber(argv[4], args.port);
    if (argc > 5) ReadNumber(argv[5], args.ttl);
    return args;
}

UdpArguments ReadUdpArguments(int argc, const char* const* argv) {
    UdpArguments args;
    if (argc > 2) ReadNumber(argv[2], args.port);
    // Text that is no dotted quad may be IPv6; what ParseIpv6 rejects leaves ::.
    if (argc > 3 && ParseIpv4(argv[3], &args.ipv4) != 0) ParseIpv6(argv[3], args.ipv6);
    return args;
}

TerminalArguments ReadTerminalArguments(int argc, const char* const* argv) {
    return {argv[1], argc > 2 ? argv[2] : "stdin", argc > 3 ? argv[3] : "stdout"};
}
