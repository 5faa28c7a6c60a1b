// The front end's reading of the command line: the input's zero bytes split
// it into arguments 1, 2, ... (at most 8), read by every mode's argument
// reader and by the run-mode selection.
#include <climits>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "FuzzCheck.h"
#include "ModeArguments.h"
#include "RunModes.h"

namespace {

// Each run turns the input bytes into an argument vector, hands that one vector to the run-mode
// selection and every argument reader, and checks their results against each other and against
// argc. Each argument then goes through the number check, whatever its position.
constexpr std::size_t kMostArguments = 8;

std::vector<std::string> SplitArguments(const std::uint8_t* data, std::size_t size) {
    // Starting with one empty string means argument 1 exists even for empty input; the bytes "a",
    // 0, 0, "b" give "a", "" and "b".
    std::vector<std::string> arguments(1);
    for (std::size_t i = 0; i < size; ++i) {
        if (data[i] != 0) {
            arguments.back() += char(data[i]);
        } else if (arguments.size() == kMostArguments) {
            // The eighth argument ends at its zero byte, and the rest of the input is dropped.
            break;
        } else {
            arguments.emplace_back();
        }
    }
    return arguments;
}

// A number that was read is printed back as "%d" and reads the same.
void CheckNumber(const char* text) {
    // The start value differs from that of again, so a second read that stores nothing shows up
    // unless number is 0.
    int number = INT_MIN + 7;
    ReadNumber(text, number);
    char printed[16];
    std::snprintf(printed, sizeof printed, "%d", number);
    int again = 0;
    ReadNumber(printed, again);
    Check(again == number, "a number read prints and reads back the same");
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    std::vector<std::string> arguments = SplitArguments(data, size);
    std::vector<const char*> argv{"zunnet"};
    // These pointers borrow from arguments, which must stay unchanged from here on.
    for (const std::string& a : arguments) argv.push_back(a.c_str());
    int argc = int(argv.size());

    RunModeSelection modes = SelectRunModes(argv[1]);
    Check(!modes.quietReceiver || modes.multicastReceiver, "only a multicast receiver can be quiet");
    // An empty argument 1 has '\0' first, so it must select the terminal.
    Check(modes.terminal == (argv[1][0] != '/'), "the terminal is chosen by a first character other than '/'");

    MulticastArguments multicast = ReadMulticastArguments(argc, argv.data());
    Check(argc > 4 || multicast.port == 6000, "the multicast port defaults to 6000");
    UdpArguments udp = ReadUdpArguments(argc, argv.data());
    bool ipv6Set = false;
    for (unsigned char b : udp.ipv6) ipv6Set = ipv6Set || b != 0;
    Check(!(udp.ipv4 != 0 && ipv6Set), "a UDP address is IPv4 or IPv6, never both");
    TerminalArguments terminal = ReadTerminalArguments(argc, argv.data());
    Check(terminal.server == argv[1], "the terminal's server is argument 1");
    Check(std::strcmp(terminal.fileIn, argc > 2 ? argv[2] : "stdin") == 0, "filein is argument 2 or stdin");
    Check(std::strcmp(terminal.fileOut, argc > 3 ? argv[3] : "stdout") == 0, "fileout is argument 3 or stdout");

    for (const char* a : argv) CheckNumber(a);
    return 0;
}
