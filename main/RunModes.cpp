#include "RunModes.h"

#include <cstdio>
#include <cstring>
#include <new>
#include <string>

#include "ModeArguments.h"
#include "PrintStdout.h"
#include "errors/SocketErrors.h"
#include "platform/Platform.h"
#include "text/ZunString.h"
#include "tools/UdpRecv.h"
#include "tools/UdpSend.h"
#include "tools/Vantrel.h"

RunModeSelection SelectRunModes(const char* mode) {
    RunModeSelection modes;
    modes.terminal = mode[0] != '/';
    const char* receiver = std::strstr(mode, "/mr");
    modes.multicastReceiver = receiver != nullptr;
    modes.quietReceiver = receiver && receiver[3] == 'c';
    modes.multicastSender = std::strstr(mode, "/ms") != nullptr;
    modes.multicastProxy = std::strstr(mode, "/mp") != nullptr;
    modes.udpReceiver = std::strstr(mode, "/udpr") != nullptr;
    modes.udpSender = std::strstr(mode, "/udps") != nullptr;
    return modes;
}

namespace {

// A UTF-8 text in the OEM code page, through UTF-16 and the ANSI code page.
std::string OemText(const char* text) {
    CZunString ansi = CZunString(text).Utf8ToUtf16().Utf16ToAnsi();
    std::string oem(ansi.GetBuffer(), std::size_t(ansi.GetLength()));
    win::CharToOemA(oem.c_str(), &oem[0]);
    return oem;
}

// A mode's handler: a failure ends that mode only. The proxy's handler prints
// its errors in the OEM code page and also reports failures that are no
// socket error.
template <class Create>
void CreateGuarded(Create create, bool proxy) {
    try {
        create();
    } catch (const XTOOSockErr& e) {
        std::printf("Error: %s\n", proxy ? OemText(e.GetText()).c_str() : e.GetText());
    } catch (...) {
        if (proxy) std::printf("catch(...)\n");
    }
}

void CreateTerminal(CZunFdSockets* registry, const TerminalArguments& args) {
    // The registry owns the terminal from here on.
    if (!new (std::nothrow) CZunVantrel(registry, args.server, args.fileIn, args.fileOut)) throw "new: nullptr";
}

void CreateMulticastReceiver(CZunFdSockets* registry, const MulticastArguments& args, bool quiet) {
    // Join (multicast tools): new CMyMulticastTestRecv(registry, args.mcIp, args.port, args.ifIp); printf "Multicast receiver is created\n"; m_bQuiet = quiet.
}

void CreateMulticastSender(CZunFdSockets* registry, const MulticastArguments& args) {
    // Join (multicast tools): new CMyMulticastTestSend(registry, args.mcIp, args.port, args.ifIp, args.ttl); printf "Multicast sender is created\n".
}

void CreateMulticastProxy(CZunFdSockets* registry, const MulticastArguments& args) {
    // Join (multicast proxy): new CMyMulticastUdpSrcProxy(registry, args.mcIp, args.port, args.ifIp); printf "CMyMulticastUdpSrcProxy is created\n"; AddDestination for args.port + 1 and + 2, each success printing "CMyMulticastUdpSrcProxyis created for port %d\n".
}

void CreateUdpReceiver(CZunFdSockets* registry, const UdpArguments& args) {
    const auto port = static_cast<unsigned short>(args.port);
    if (args.ipv4 != 0) {
        new CMyUdpRecv(registry, port);
        PrintStdout("UDP receiver is created on %I:%d\n", args.ipv4, args.port);
    } else {
        new CMyUdpRecv6(registry, port, args.ipv6);
        PrintStdout("UDP receiver is created on %J:%d\n", args.ipv6, args.port);
    }
}

void CreateUdpSender(CZunFdSockets* registry, const UdpArguments& args) {
    const auto port = static_cast<unsigned short>(args.port);
    if (args.ipv4 != 0) {
        new CMyUdpSend(registry, args.ipv4, port);
        PrintStdout("UDP sender is created to send to %I:%d\n", args.ipv4, args.port);
    } else {
        new CMyUdpSend6(registry, args.ipv6, port);
        PrintStdout("UDP sender is created to send to %J:%d\n", args.ipv6, args.port);
    }
}

}  // namespace

void CreateTestObjects(CZunFdSockets* registry, int argc, const char* const* argv) {
    RunModeSelection modes = SelectRunModes(argv[1]);
    if (modes.terminal) CreateTerminal(registry, ReadTerminalArguments(argc, argv));
    if (modes.multicastReceiver)
        CreateGuarded(
            [&] { CreateMulticastReceiver(registry, ReadMulticastArguments(argc, argv), modes.quietReceiver); },
            false);
    if (modes.multicastSender)
        CreateGuarded([&] { CreateMulticastSender(registry, ReadMulticastArguments(argc, argv)); }, false);
    if (modes.multicastProxy)
        CreateGuarded([&] { CreateMulticastProxy(registry, ReadMulticastArguments(argc, argv)); }, true);
    if (modes.udpReceiver) CreateGuarded([&] { CreateUdpReceiver(registry, ReadUdpArguments(argc, argv)); }, false);
    if (modes.udpSender) CreateGuarded([&] { CreateUdpSender(registry, ReadUdpArguments(argc, argv)); }, false);
}
