#include "FrontEnd.h"

#include <cstdio>

#include "PrintStdout.h"
#include "RunModes.h"
#include "Utf8Console.h"
#include "errors/SocketErrors.h"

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

// Start-up after the usage check, and the normal shut-down. Whatever is
// thrown leaves through the destructors of the objects built so far, in
// reverse order, before the caller's handlers print.
void RunTools(int argc, char** argv) {
    // Join (library start): CZunSockLib library (lock, GetTscClock, shaper thread, WSAStartup, main socket thread); g_pSockLib = &library.
    // Join (event loop): CZunSockThread tools(nullptr), its thread not started yet.
    CreateTestObjects(argc, argv);
    // Join (event loop): if (!tools.Create()) throw "!thr.Create()"; WaitForSingleObject on its handle for at most 86400000 ms.
    // Join (library stop): tools and library go with their destructors; then g_pSockLib = nullptr.
}

}  // namespace

int RunFrontEnd(int argc, char** argv) {
    UnbufferStdout();
    // Before the arguments are looked at; its destructor restores the console
    // on every way out, after the last line is printed.
    CZunUtf8Console console;
    if (argc < 2) {
        PrintUsage(argv[0]);
        return 4;
    }
    try {
        RunTools(argc, argv);
    } catch (const char* text) {
        std::printf("%s\n", text);
        return 3;
    } catch (const XTOOSockErr& e) {
        std::printf("Error: %s\n", e.GetText());
        // Join (library stop): g_pSockLib = nullptr here too; then the normal end (exit code 0).
    } catch (...) {
        std::printf("catch(...)\n");
        return 2;
    }
    return 0;
}
