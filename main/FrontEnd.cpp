#include "FrontEnd.h"

#include <cstdio>
#include <string>

#include "PrintStdout.h"
#include "RunInterrupt.h"
#include "RunModes.h"
#include "Utf8Console.h"
#include "errors/SocketErrors.h"
#include "net/SockLib.h"
#include "base/Thread.h"
#include "net/SockThread.h"

namespace {

// A first argument that begins with '-', and /?, name no host and no mode:
// they ask for the usage or the version. The exit code, or -1 for a host or
// a mode.
int AnswerOption(const char* program, const std::string& option) {
    if (option == "-h" || option == "--help" || option == "/?") {
        PrintUsage(program);
        return 0;
    }
    if (option == "-V" || option == "--version") {
        std::printf("zunnet %s\n", ZUNNET_VERSION);
        return 0;
    }
    if (option.empty() || option[0] != '-') return -1;
    std::fprintf(stderr, "%s: unknown option %s\n", program, option.c_str());
    PrintUsage(program);
    return 4;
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
    const int answered = AnswerOption(argv[0], argv[1]);
    if (answered >= 0) return answered;
    const RunModeSelection modes = SelectRunModes(argv[1]);
    // The terminal's keys are not echoed by the system from here on, also
    // while the connection is being made.
    if (modes.terminal) win::PrepareKeyboard();
    // Such a run starts nothing and ends at once; say why.
    if (!modes.Any())
        std::fprintf(stderr, "%s: %s names no mode (%s); nothing to do\n", argv[0], argv[1], RunModeWords().c_str());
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
