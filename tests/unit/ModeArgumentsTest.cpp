/*
 * Checks how command-line text becomes numbers, addresses and file names. Each test passes
 * hand-made argument lists to a reader and compares the fields of the result. The common rule is
 * that an argument which is absent or cannot be read leaves its default in place, without
 * disturbing the arguments after it.
 */
#include "ModeArguments.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cstdint>
#include <vector>

namespace {

// Leading blanks and a sign are accepted and reading stops at the first character that does not
// fit, so "12abc" gives 12 and "0x10" gives 0. A number outside the int range counts as no number:
// 2147483647 is read, but 2147483648 leaves 6000.
TEST(ModeArguments, NumbersReadLikePercentDAndNoNumberKeepsTheValue) {
    struct Case {
        const char* text;
        int want;
    };
    const Case cases[] = {
        {"7000", 7000}, {"abc", 6000},         {"", 6000},          {"  12", 12},           {"+5", 5},
        {"-3", -3},     {"70000", 70000},      {"12abc", 12},       {"0x10", 0},            {"-", 6000},
        {"2147483647", 2147483647},            {"2147483648", 6000}, {"99999999999", 6000}, {"-99999999999", 6000},
    };
    for (const Case& t : cases) {
        SCOPED_TRACE(t.text);
        // Preset on each pass, because ReadNumber leaves the variable alone when it finds no
        // number.
        int number = 6000;
        ReadNumber(t.text, number);
        EXPECT_EQ(number, t.want);
    }
}

TEST(ModeArguments, MulticastDefaultsAndPositions) {
    struct Case {
        std::vector<const char*> argv;
        int port, ttl;
        std::uint32_t ifIp, mcIp;
    };
    const Case cases[] = {
        {{"zunnet", "/ms"}, 6000, 0, 0, 0xE0000000},
        {{"zunnet", "/ms", "1.2.3"}, 6000, 0, 0, 0xE0000000},
        {{"zunnet", "/ms", "0.0.0.0", "239.1.1.1", "7000"}, 7000, 0, 0, 0xEF010101},
        {{"zunnet", "/ms", "0.0.0.0", "239.1.1.1", "abc", "5"}, 6000, 5, 0, 0xEF010101},
        {{"zunnet", "/ms", "0.0.0.0", "239.1.1.1", "70000", "x"}, 70000, 0, 0, 0xEF010101},
        {{"zunnet", "/mr", "10.1.2.3", "239.1.1"}, 6000, 0, 0x0A010203, 0xE0000000},
        {{"zunnet", "/mp", "10.1.2.3.4", "::1"}, 6000, 0, 0, 0xE0000000},
    };
    for (const Case& t : cases) {
        SCOPED_TRACE(t.argv.size());
        MulticastArguments args = ReadMulticastArguments(int(t.argv.size()), t.argv.data());
        EXPECT_EQ(args.port, t.port);
        EXPECT_EQ(args.ttl, t.ttl);
        EXPECT_EQ(args.ifIp, t.ifIp);
        EXPECT_EQ(args.mcIp, t.mcIp);
    }
}

TEST(ModeArguments, UdpPortIsArgumentTwoAndAddressDefaultsToUnspecifiedIpv6) {
    struct Case {
        std::vector<const char*> argv;
        int port;
    };
    const Case cases[] = {
        {{"zunnet", "/udpr"}, 6000},
        {{"zunnet", "/udpr", "5000"}, 5000},
        {{"zunnet", "/udps", "abc", "::1"}, 6000},
    };
    for (const Case& t : cases) {
        SCOPED_TRACE(t.argv.size());
        UdpArguments args = ReadUdpArguments(int(t.argv.size()), t.argv.data());
        EXPECT_EQ(args.port, t.port);
    }
    // The temporary list lives only to the end of this statement; the checks below read numbers
    // stored in the result itself.
    UdpArguments none = ReadUdpArguments(2, std::vector<const char*>{"zunnet", "/udpr"}.data());
    EXPECT_EQ(none.ipv4, 0u);
    for (unsigned char b : none.ipv6) EXPECT_EQ(b, 0);
}

TEST(ModeArguments, UdpAddressIsADottedQuadOrElseIpv6Text) {
    const std::array<unsigned char, 16> unspecified{};
    const std::array<unsigned char, 16> loopback{0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 1};
    const std::array<unsigned char, 16> linkLocal{0xfe, 0x80, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 1};
    struct Case {
        const char* ip;
        std::uint32_t ipv4;
        std::array<unsigned char, 16> ipv6;
    };
    const Case cases[] = {
        {"10.0.0.1", 0x0A000001, unspecified}, {"0.0.0.0", 0, unspecified},   {"::1", 0, loopback},
        {"[fe80::1]", 0, linkLocal},           {"1.2.3", 0, unspecified},     {"fe80::Ab", 0, unspecified},
        {"host", 0, unspecified},
    };
    for (const Case& t : cases) {
        SCOPED_TRACE(t.ip);
        std::vector<const char*> argv{"zunnet", "/udps", "5000", t.ip};
        UdpArguments args = ReadUdpArguments(int(argv.size()), argv.data());
        EXPECT_EQ(args.port, 5000);
        EXPECT_EQ(args.ipv4, t.ipv4);
        std::array<unsigned char, 16> ipv6;
        // Copied into a std::array so that all 16 bytes are compared by value in one check.
        std::copy(std::begin(args.ipv6), std::end(args.ipv6), ipv6.begin());
        EXPECT_EQ(ipv6, t.ipv6);
    }
}

// This form has no mode switch: the server is argument 1 and the files are 2 and 3. The defaults
// are the words "stdin" and "stdout" as text, not open streams.
TEST(ModeArguments, TerminalFilesDefaultToStandardStreams) {
    std::vector<const char*> bare{"zunnet", "host:23"};
    TerminalArguments a = ReadTerminalArguments(2, bare.data());
    EXPECT_STREQ(a.server, "host:23");
    EXPECT_STREQ(a.fileIn, "stdin");
    EXPECT_STREQ(a.fileOut, "stdout");

    std::vector<const char*> full{"zunnet", "host", "in.txt", "out.txt"};
    TerminalArguments b = ReadTerminalArguments(4, full.data());
    EXPECT_STREQ(b.server, "host");
    EXPECT_STREQ(b.fileIn, "in.txt");
    EXPECT_STREQ(b.fileOut, "out.txt");
}

}  // namespace
