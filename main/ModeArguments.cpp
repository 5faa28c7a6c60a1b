#include "ModeArguments.h"

#include <cerrno>
#include <climits>
#include <cstdlib>

void ReadNumber(const char* text, int& number) {
    char* end = nullptr;
    errno = 0;
    long value = std::strtol(text, &end, 10);
    if (end == text || errno == ERANGE || value < INT_MIN || value > INT_MAX) return;
    number = int(value);
}

MulticastArguments ReadMulticastArguments(int argc, const char* const* argv) {
    MulticastArguments args;
    // Join (address text): IfIp from argument 2 and McIp from argument 3 with ParseIpv4, defaults kept on failure.
    if (argc > 4) ReadNumber(argv[4], args.port);
    if (argc > 5) ReadNumber(argv[5], args.ttl);
    return args;
}

UdpArguments ReadUdpArguments(int argc, const char* const* argv) {
    UdpArguments args;
    if (argc > 2) ReadNumber(argv[2], args.port);
    // Join (address text): argument 3 with ParseIpv4 into ipv4, and where that fails with ParseIpv6 into ipv6.
    return args;
}

TerminalArguments ReadTerminalArguments(int argc, const char* const* argv) {
    return {argv[1], argc > 2 ? argv[2] : "stdin", argc > 3 ? argv[3] : "stdout"};
}
