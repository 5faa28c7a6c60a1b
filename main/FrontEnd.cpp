#include "FrontEnd.h"

#include <cstdio>

namespace {

void PrintUsage(const char* program) {
    std::printf("usage: %s Server[:Port] filein fileout\n", program);
    std::printf("%s /udps Port Ip\n", program);
    std::printf("%s /udpr Port [Ip]\n", program);
    std::printf("%s /ms [IfIp] [McIp] [Port] [ttl] // send 20 multicast udp to port (default 6000) to mcip "
                "(default 224.0.0.0) with ttl (default 0) \n",
                program);
    std::printf("%s /mr [IfIp] [McIp] [Port] // recv multicast & unicast udp on iface with IfIp from McIp to Port "
                "(default is 6000)\n",
                program);
    std::printf("%s /mp [IfIp] [McIp] [Port] // recv multicast & unicast udp on iface with IfIp from McIp to Port "
                "(default is 6000)\n",
                program);
}

}  // namespace

int RunFrontEnd(int argc, char** argv) {
    if (argc < 2) {
        PrintUsage(argv[0]);
        return 4;
    }
    return 0;
}
