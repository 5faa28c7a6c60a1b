#include "FrontEnd.h"

#include <cstdio>

#include "PrintStdout.h"
#include "RunInterrupt.h"
#include "RunModes.h"
#include "Utf8Console.h"
#include "errors/SocketErrors.h"
#include "net/SockLib.h"
#include "base/Thread.h"
#include "net/SockThread.h"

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

// Clears g_pSockLib on every way out, once the library it points to is gone.
struct CSockLibPublication {
    CSockLibPublication() = default;
    CSockLibPublication(const CSockLibPublication&) = delete;
    CSockLibPublication& operator=(const CSockLibPublication&) = delete;
    ~CSockLibPublication() { g_pSockLib = nullptr; }
};

constexpr win::DWORD kLongestRunMs = 86400000;

// Start-up after the usage check, and the normal shut-down. Whatever is
// thrown leaves through the destructors of the objects built so far, in
// reverse order, before the caller's handlers print: the tools' thread with
// its sockets, then the library (main socket thread, shaper, Windows
// Sockets), then the publication of the library.
void RunTools(int argc, char** argv) {
    // Its dispatch thread is the run's first thread: one that cannot be had
    // fails the start-up as the tools' thread does.
    if (!WatchInterrupts()) throw "!thr.Create()";
    CSockLibPublication publication;
    CZunSockLib library;
    g_pSockLib = &library;
    CZunSockThread tools(nullptr);
    CreateTestObjects(tools.GetFdSockets(), argc, argv);
    if (!tools.Create()) throw "!thr.Create()";
    CZunInterruptTarget target(tools);
    // The thread ends by itself once its registry is empty; a loop that
    // failed ends the run with its failure's text.
    if (!WaitForThreadEnd(tools.GetThreadHandle(), kLongestRunMs)) return;
    if (const char* failure = tools.GetFailure()) {
        static char text[256];  // outlives the thread, for the handler that prints it
        std::snprintf(text, sizeof text, "%s", failure);
        throw static_cast<const char*>(text);
    }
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
    // The terminal's keys are not echoed by the system from here on, also
    // while the connection is being made.
    if (SelectRunModes(argv[1]).terminal) win::PrepareKeyboard();
    try {
        RunTools(argc, argv);
    } catch (const char* text) {
        std::printf("%s\n", text);
        return 3;
    } catch (const XTOOSockErr& e) {
        std::printf("Error: %s\n", e.GetText());
    } catch (...) {
        std::printf("catch(...)\n");
        return 2;
    }
    return InterruptedExitCode(0);
}
