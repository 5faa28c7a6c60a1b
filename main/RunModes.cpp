/*
 * Turns argument 1 into a set of run modes and creates their test objects, driven by the rows of
 * kRunModes. SelectRunModes searches the argument for each row's token and sets the row's flag;
 * CreateTestObjects makes that selection itself and walks the rows in table order, handing the
 * selected ones to CreateMode, which calls the row's create function and applies its failure rule.
 * The usage text and the word list come from the same rows, sorted by usageLine. A new mode thus
 * needs a flag, a create function and a row.
 */
#include "RunModes.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <new>
#include <string>
#include <vector>

#include "ModeArguments.h"
#include "PrintStdout.h"
#include "errors/SocketErrors.h"
#include "platform/Platform.h"
#include "text/ZunString.h"
#include "tools/MulticastProxy.h"
#include "tools/MulticastTestRecv.h"
#include "tools/MulticastTestSend.h"
#include "tools/UdpRecv.h"
#include "tools/UdpSend.h"
#include "tools/Vantrel.h"

namespace {

// A UTF-8 text in the OEM code page, through UTF-16 and the ANSI code page.
std::string OemText(const char* text) {
    CZunString ansi = CZunString(text).Utf8ToUtf16().Utf16ToAnsi();
    std::string oem(ansi.GetBuffer(), std::size_t(ansi.GetLength()));
    // Converts in place, which the ANSI form of this call allows; it stops at the string's
    // terminating zero.
    win::CharToOemA(oem.c_str(), &oem[0]);
    return oem;
}

// A failed allocation is thrown as a text. The row's Failure::Run lets it through CreateMode to
// RunFrontEnd, which prints it and returns 3.
void CreateTerminal(CZunFdSockets* registry, int argc, const char* const* argv, const RunModeSelection&) {
    const TerminalArguments args = ReadTerminalArguments(argc, argv);
    // The registry owns the terminal from here on.
    if (!new (std::nothrow) CZunVantrel(registry, args.server, args.fileIn, args.fileOut)) throw "new: nullptr";
}

void CreateMulticastReceiver(CZunFdSockets* registry, int argc, const char* const* argv,
                             const RunModeSelection& modes) {
    const MulticastArguments args = ReadMulticastArguments(argc, argv);
    // The cast keeps the low 16 bits: 70000 becomes port 4464.
    auto* receiver = new CMyMulticastTestRecv(registry, args.mcIp, static_cast<unsigned short>(args.port), args.ifIp);
    std::printf("Multicast receiver is created\n");
    // Set after construction but still before the tools' thread runs, since RunTools starts that
    // thread once the objects are created.
    receiver->m_bQuiet = modes.quietReceiver;
}

void CreateMulticastSender(CZunFdSockets* registry, int argc, const char* const* argv, const RunModeSelection&) {
    const MulticastArguments args = ReadMulticastArguments(argc, argv);
    new CMyMulticastTestSend(registry, args.mcIp, static_cast<unsigned short>(args.port), args.ifIp, args.ttl);
    std::printf("Multicast sender is created\n");
}

void CreateMulticastProxy(CZunFdSockets* registry, int argc, const char* const* argv, const RunModeSelection&) {
    const MulticastArguments args = ReadMulticastArguments(argc, argv);
    auto* proxy = new CMyMulticastUdpSrcProxy(registry, args.mcIp, static_cast<unsigned short>(args.port), args.ifIp);
    std::printf("CMyMulticastUdpSrcProxy is created\n");
    // Port + 1 and Port + 2, wrapping rather than overflowing at the int's end.
    for (const unsigned step : {1u, 2u}) {
        // Port 6000 gives 6001 and 6002. The message prints this int, while the destination gets
        // its low 16 bits.
        const int port = int(unsigned(args.port) + step);
        if (proxy->AddDestination(args.mcIp, static_cast<unsigned short>(port), args.ifIp))
            std::printf("CMyMulticastUdpSrcProxyis created for port %d\n", port);
    }
}

void CreateUdpReceiver(CZunFdSockets* registry, int argc, const char* const* argv, const RunModeSelection&) {
    const UdpArguments args = ReadUdpArguments(argc, argv);
    const auto port = static_cast<unsigned short>(args.port);
    if (args.ipv4 != 0) {
        new CMyUdpRecv(registry, port);
        PrintStdout("UDP receiver is created on %I:%d\n", args.ipv4, args.port);
    } else {
        new CMyUdpRecv6(registry, port, args.ipv6);
        PrintStdout("UDP receiver is created on %J:%d\n", args.ipv6, args.port);
    }
}

void CreateUdpSender(CZunFdSockets* registry, int argc, const char* const* argv, const RunModeSelection&) {
    const UdpArguments args = ReadUdpArguments(argc, argv);
    const auto port = static_cast<unsigned short>(args.port);
    if (args.ipv4 != 0) {
        new CMyUdpSend(registry, args.ipv4, port);
        PrintStdout("UDP sender is created to send to %I:%d\n", args.ipv4, args.port);
    } else {
        new CMyUdpSend6(registry, args.ipv6, port);
        PrintStdout("UDP sender is created to send to %J:%d\n", args.ipv6, args.port);
    }
}


// What a failure of a mode's creation ends.
enum class Failure {
    Run,      // reaches the caller
    Mode,     // ends that mode only
    ModeOem,  // ends that mode only, printed in the OEM code page, also when no socket error
};

struct RunMode {
    const char* token;      // selects the mode when found in argument 1; none for the terminal
    const char* quietForm;  // the token with the letter that makes the mode quiet
    // A pointer to member, so that one row can both set its flag in SelectRunModes and test it in
    // Any and CreateTestObjects.
    bool RunModeSelection::*selected;
    void (*create)(CZunFdSockets*, int argc, const char* const* argv, const RunModeSelection&);
    Failure failure;
    // A sort key, separate from the table order because that is the order of creation. Keep the
    // numbers distinct: std::sort leaves the order of equal ones open.
    int usageLine;  // where the usage prints this mode's line
    // Used as a printf format with the program path as its one argument: it needs exactly one %s,
    // and a literal percent sign must be doubled.
    const char* usage;
};

// Every mode, in the order of creation.
const RunMode kRunModes[] = {
    {nullptr, nullptr, &RunModeSelection::terminal, CreateTerminal, Failure::Run, 1,
     "usage: %s Server[:Port] filein fileout\n"},
    {"/mr", "/mrc", &RunModeSelection::multicastReceiver, CreateMulticastReceiver, Failure::Mode, 5,
     "%s /mr [IfIp] [McIp] [Port] // recv multicast & unicast udp on iface with IfIp from McIp to Port "
     "(default is 6000)\n"},
    {"/ms", nullptr, &RunModeSelection::multicastSender, CreateMulticastSender, Failure::Mode, 4,
     "%s /ms [IfIp] [McIp] [Port] [ttl] // send 20 multicast udp to port (default 6000) to mcip "
     "(default 224.0.0.0) with ttl (default 0) \n"},
    {"/mp", nullptr, &RunModeSelection::multicastProxy, CreateMulticastProxy, Failure::ModeOem, 6,
     "%s /mp [IfIp] [McIp] [Port] // recv multicast & unicast udp on iface with IfIp from McIp to Port "
     "(default is 6000)\n"},
    {"/udpr", nullptr, &RunModeSelection::udpReceiver, CreateUdpReceiver, Failure::Mode, 3,
     "%s /udpr Port [Ip]\n"},
    {"/udps", nullptr, &RunModeSelection::udpSender, CreateUdpSender, Failure::Mode, 2, "%s /udps Port Ip\n"},
};

// The pointers refer to the static table, so they stay valid after the return.
std::vector<const RunMode*> InUsageOrder() {
    std::vector<const RunMode*> modes;
    for (const RunMode& mode : kRunModes) modes.push_back(&mode);
    std::sort(modes.begin(), modes.end(),
              [](const RunMode* a, const RunMode* b) { return a->usageLine < b->usageLine; });
    return modes;
}

// A failure of a mode's creation, handled as its row says.
void CreateMode(const RunMode& mode, CZunFdSockets* registry, int argc, const char* const* argv,
                const RunModeSelection& modes) {
    // Called outside the try block, so whatever the creation throws goes on to the caller.
    if (mode.failure == Failure::Run) return mode.create(registry, argc, argv, modes);
    const bool oem = mode.failure == Failure::ModeOem;
    try {
        mode.create(registry, argc, argv, modes);
    } catch (const XTOOSockErr& e) {
        // The temporary string from OemText lives until printf returns, so its c_str() is still
        // valid while it is printed.
        std::printf("Error: %s\n", oem ? OemText(e.GetText()).c_str() : e.GetText());
    } catch (...) {
        // An allocation failure of a plain new ends up here too; a text is printed for a ModeOem
        // row only.
        if (oem) std::printf("catch(...)\n");
    }
}

}  // namespace

// quietReceiver has no row of its own and so does not count as a mode.
bool RunModeSelection::Any() const {
    for (const RunMode& mode : kRunModes)
        if (this->*mode.selected) return true;
    return false;
}

// Tokens match anywhere in the argument: "/mr/ms" selects receiver and sender, and "host/mr"
// selects the terminal and the receiver. An empty argument selects the terminal.
RunModeSelection SelectRunModes(const char* argument) {
    RunModeSelection modes;
    for (const RunMode& mode : kRunModes) {
        const char* found = mode.token ? std::strstr(argument, mode.token) : nullptr;
        modes.*mode.selected = mode.token ? found != nullptr : argument[0] != '/';
        // Compares at the first match only: "/mrc" is quiet, "/mr/mrc" is not. strncmp stops at
        // the end of a shorter argument, so a bare "/mr" is not read past its zero.
        if (found && mode.quietForm)
            modes.quietReceiver = std::strncmp(found, mode.quietForm, std::strlen(mode.quietForm)) == 0;
    }
    return modes;
}

// Needs argv[1]; RunFrontEnd returns earlier when there is none. The terminal's row comes first,
// so its failure leaves the other modes uncreated.
void CreateTestObjects(CZunFdSockets* registry, int argc, const char* const* argv) {
    const RunModeSelection modes = SelectRunModes(argv[1]);
    for (const RunMode& mode : kRunModes)
        if (modes.*mode.selected) CreateMode(mode, registry, argc, argv, modes);
}

void PrintUsage(const char* program) {
    for (const RunMode* mode : InUsageOrder()) std::printf(mode->usage, program);
}

std::string RunModeWords() {
    std::string words;
    for (const RunMode* mode : InUsageOrder()) {
        // The terminal's row has neither word and adds nothing; the "/mr" row adds two.
        for (const char* word : {mode->token, mode->quietForm}) {
            if (!word) continue;
            if (!words.empty()) words += ", ";
            words += word;
        }
    }
    return words;
}
