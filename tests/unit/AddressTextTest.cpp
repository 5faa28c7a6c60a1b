/*
 * Checks the conversions between address texts and their binary forms, IPv4 as a 32-bit number and
 * IPv6 as 16 bytes in network order. The tests are tables of texts with expected results. Parsers
 * are given an output filled with a marker value, so a failed parse that writes to it is noticed.
 * The last test feeds the IPv6 formatter's texts back to the parser.
 */
#include <gtest/gtest.h>

#include <array>
#include <cstring>
#include <string>

#include "text/AddressText.h"

namespace {

using Words = std::array<unsigned, 8>;

// Splits each 16-bit word into two bytes, high byte first: 0x102 becomes 0x01, 0x02. The expected
// addresses can so be written as the words seen in the text.
std::array<unsigned char, 16> BytesOf(const Words& w) {
    std::array<unsigned char, 16> b{};
    for (int i = 0; i < 8; ++i) {
        b[2 * i] = static_cast<unsigned char>(w[i] >> 8);
        b[2 * i + 1] = static_cast<unsigned char>(w[i]);
    }
    return b;
}

struct QuadCase {
    const char* text;
    const char* terminators;
    int result;
    std::uint32_t address;
};

TEST(DottedQuad, ParsesFourNumbersUpToTheEndOrATerminator) {
    const QuadCase cases[] = {
        {"1.2.3.4", nullptr, 7, 0x01020304},
        {"0.0.0.0", nullptr, 7, 0},
        {"255.255.255.255", nullptr, 15, 0xFFFFFFFF},
        {"001.02.0003.4", nullptr, 13, 0x01020304},
        {"192.168.0.1]", "]", 11, 0xC0A80001},
        {"10.0.0.1:80", ":/", 8, 0x0A000001},
        {"10.0.0.1.", ".", 8, 0x0A000001},
        {"256.1.1.1", nullptr, -1, 0},
        {"1.2.3.2555", nullptr, -1, 0},
        {"1.2.3", nullptr, -1, 0},
        {"1.2.3.4.5", nullptr, -1, 0},
        {"1.2.3.4:80", nullptr, -1, 0},
        {"1.2.3.4]", ":", -1, 0},
        {" 1.2.3.4", nullptr, -1, 0},
        {"1. 2.3.4", nullptr, -1, 0},
        {"1..3.4", nullptr, -1, 0},
        {"a.b.c.d", nullptr, -1, 0},
        {"", nullptr, -1, 0},
    };
    for (const QuadCase& c : cases) {
        // The marker differs from every address in the table, so the check below can tell an
        // untouched output from a written one.
        std::uint32_t address = 0xDEADBEEF;
        EXPECT_EQ(ParseDottedQuad(c.text, c.terminators, &address), c.result) << c.text;
        EXPECT_EQ(address, c.result < 0 ? 0xDEADBEEF : c.address) << c.text;
    }
}

// Unlike ParseDottedQuad this returns 0 for success, not a length, and takes no terminators: even
// one trailing space makes it fail.
TEST(DottedQuad, ParseIpv4AcceptsOnlyAWholeQuad) {
    const struct {
        const char* text;
        int result;
        std::uint32_t address;
    } cases[] = {
        {"10.0.0.1", 0, 0x0A000001}, {"0.0.0.0", 0, 0},   {"224.0.0.0", 0, 0xE0000000},
        {"1.2.3", -1, 0},            {"::1", -1, 0},      {"1.2.3.4 ", -1, 0},
        {"1.2.3.4.5", -1, 0},        {"300.1.1.1", -1, 0}, {"abc", -1, 0},
    };
    for (const auto& c : cases) {
        std::uint32_t address = 0x12345678;
        EXPECT_EQ(ParseIpv4(c.text, &address), c.result) << c.text;
        EXPECT_EQ(address, c.result < 0 ? 0x12345678u : c.address) << c.text;
    }
}

TEST(FormatIpv4, WritesTheTopByteFirst) {
    char buffer[16];
    EXPECT_STREQ(FormatIpv4(buffer, 0x7F000001), "127.0.0.1");
    EXPECT_STREQ(FormatIpv4(buffer, 0xFFFFFFFF), "255.255.255.255");
    EXPECT_STREQ(FormatIpv4(buffer, 0), "0.0.0.0");
    // A null buffer is allowed and comes back as null.
    EXPECT_EQ(FormatIpv4(nullptr, 0x01020304), nullptr);
}

// The first run counts even when a later one is longer: 1,0,2,0,0,0,0,3 gives "1::2:0:0:0:0:3". A
// zero in the last word alone stays a digit, so 1,2,3,4,5,6,7,0 ends in ":0".
TEST(FormatIpv6, TheFirstZeroRunBecomesTheDoubleColon) {
    const struct {
        Words words;
        const char* text;
    } cases[] = {
        {{0, 0, 0, 0, 0, 0, 0, 0}, "::"},
        {{0, 0, 0, 0, 0, 0, 0, 1}, "::1"},
        {{1, 0, 0, 0, 0, 0, 0, 0}, "1::"},
        {{1, 0, 2, 3, 4, 5, 6, 7}, "1::2:3:4:5:6:7"},
        {{1, 2, 3, 4, 5, 6, 7, 0}, "1:2:3:4:5:6:7:0"},
        {{1, 0, 2, 0, 0, 0, 0, 3}, "1::2:0:0:0:0:3"},
        {{0x2001, 0xdb8, 0, 0, 1, 0, 0, 1}, "2001:db8::1:0:0:1"},
        {{0, 0, 0, 0, 0, 0xffff, 0x102, 0x304}, "::ffff:102:304"},
        {{0xfe80, 0, 0, 0, 0xabcd, 0x1234, 0xf00, 0x10}, "fe80::abcd:1234:f00:10"},
        {{0xffff, 0xffff, 0xffff, 0xffff, 0xffff, 0xffff, 0xffff, 0xffff},
         "ffff:ffff:ffff:ffff:ffff:ffff:ffff:ffff"},
    };
    for (const auto& c : cases) {
        // Eight words of four digits, seven colons and the terminator make exactly 40.
        char buffer[40];
        // Without any zero byte in the buffer beforehand, the string comparison succeeds only if
        // the formatter writes the terminator itself.
        std::memset(buffer, 'x', sizeof buffer);
        auto bytes = BytesOf(c.words);
        EXPECT_EQ(FormatIpv6(buffer, bytes.data()), buffer);
        EXPECT_STREQ(buffer, c.text);
    }
}

TEST(ParseIpv6, ParsesTheTextsOfTheAddressForms) {
    const struct {
        const char* text;
        Words words;
    } cases[] = {
        {"::", {0, 0, 0, 0, 0, 0, 0, 0}},
        {"::1", {0, 0, 0, 0, 0, 0, 0, 1}},
        {"1::", {1, 0, 0, 0, 0, 0, 0, 0}},
        {"fe80::1", {0xfe80, 0, 0, 0, 0, 0, 0, 1}},
        {"[fe80::1]", {0xfe80, 0, 0, 0, 0, 0, 0, 1}},
        {"[::1]", {0, 0, 0, 0, 0, 0, 0, 1}},
        {"1:2:3:4:5:6:7:8", {1, 2, 3, 4, 5, 6, 7, 8}},
        {"[1:2:3:4:5:6:7:8]", {1, 2, 3, 4, 5, 6, 7, 8}},
        {"::ffff:1.2.3.4", {0, 0, 0, 0, 0, 0xffff, 0x102, 0x304}},
        {"[::ffff:1.2.3.4]", {0, 0, 0, 0, 0, 0xffff, 0x102, 0x304}},
        {"0:0:0:0:0:ffff:1.2.3.4", {0, 0, 0, 0, 0, 0xffff, 0x102, 0x304}},
        {"[0:0:0:0:0:FFFF:192.168.0.1]", {0, 0, 0, 0, 0, 0xffff, 0xc0a8, 1}},
        {"FE80::abcd", {0xfe80, 0, 0, 0, 0, 0, 0, 0xabcd}},
        {"2001:db8::1:0:0:1", {0x2001, 0xdb8, 0, 0, 1, 0, 0, 1}},
        {"1::2:3:4:5:6:7", {1, 0, 2, 3, 4, 5, 6, 7}},
        {"1:2:3:4:5:6:7::", {1, 2, 3, 4, 5, 6, 7, 0}},
        {"0001:00a:0::", {1, 0xa, 0, 0, 0, 0, 0, 0}},
    };
    for (const auto& c : cases) {
        std::array<unsigned char, 16> bytes;
        // Words that "::" stands for must be written as zeros, which a buffer of zeros would not
        // show.
        bytes.fill(0xAA);
        // The whole text counts as read, brackets included: "[::1]" returns 5.
        EXPECT_EQ(ParseIpv6(c.text, bytes.data()), int(std::strlen(c.text))) << c.text;
        EXPECT_EQ(bytes, BytesOf(c.words)) << c.text;
    }
}

TEST(ParseIpv6, RejectsMalformedTextsAndLeavesTheOutputAlone) {
    const char* const cases[] = {
        "1:2",         "1::2:3:4:5:6:7:8", "[::1]:80", "1:::2",        "::1.2.3.4", "fe80::Ab",
        "fe80::aBcd",  ":1",               "",         "[::1",         "::1]",      "1:2:3:4:5:6:7:8:9",
        "12345::",     "1::2:",            "1:",       ":::",          "g::1",      "1:2:3:4:5:6:7:8::",
        "::ffff:1.2.3", "::ffff:1.2.3.4.5", "1:2:3:4:5:ffff:1.2.3.4", "[1::2] ", " ::1", "1:2:3:4:5:6:7:",
    };
    for (const char* text : cases) {
        std::array<unsigned char, 16> bytes;
        bytes.fill(0xAA);
        EXPECT_EQ(ParseIpv6(text, bytes.data()), -1) << text;
        for (unsigned char b : bytes) ASSERT_EQ(b, 0xAA) << text;
    }
}

// Covers zero runs at the start, in the middle and at the end, including texts where the formatter
// shortened a single zero word, such as "1::2:0:0:0:0:3".
TEST(ParseIpv6, ReadsBackWhatFormatIpv6Writes) {
    const Words cases[] = {
        {0, 0, 0, 0, 0, 0, 0, 0},      {0, 0, 0, 0, 0, 0, 0, 1},        {1, 0, 2, 0, 0, 0, 0, 3},
        {1, 2, 3, 4, 5, 6, 7, 0},      {0x2001, 0xdb8, 0, 0, 1, 0, 0, 1}, {0xfe80, 0, 0, 0, 0, 0, 0, 0xabcd},
        {0, 1, 2, 3, 4, 5, 6, 7},      {0, 0, 0, 0, 0, 0xffff, 0x102, 0x304},
    };
    for (const Words& w : cases) {
        auto bytes = BytesOf(w);
        char text[40];
        FormatIpv6(text, bytes.data());
        std::array<unsigned char, 16> back{};
        EXPECT_EQ(ParseIpv6(text, back.data()), int(std::strlen(text))) << text;
        EXPECT_EQ(back, bytes) << text;
    }
}

}  // namespace
