/*
 * Checks the text formatter by comparing its output, byte for byte, with expected strings. Most
 * tests fill a table of got and want pairs through a small variadic wrapper around FormatV and
 * hand it to one comparing loop. Others go through CZunString's own Format and FormatNew, or
 * append to a string that already has text. The conversions fall into groups with different rules:
 * some cut and pad by bytes, others by characters, and some are passed on to the C library. The
 * last test formats from several threads at once to show that their texts do not mix.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <climits>
#include <cstdint>
#include <cstdio>
#include <string>
#include <thread>
#include <vector>

#include "text/Format.h"
#include "text/ZunString.h"

namespace {

// Built from pointer and length, so a zero byte inside the string is kept and compared.
std::string Bytes(const CZunString& s) { return std::string(s.GetBuffer(), std::size_t(s.GetLength())); }

// The output starts with an old value, so text that FormatV failed to replace would show up in
// every row. As with printf, each argument must have the width its conversion reads, hence the LL
// on the 64-bit ones.
std::string F(const char* fmt, ...) {
    va_list args;
    va_start(args, fmt);
    CZunString out("previous value");
    FormatV(out, fmt, args);
    va_end(args);
    return Bytes(out);
}

struct Case {
    std::string got;
    std::string want;
};

// The formatting is done while the caller builds the table. A failure names its row by index,
// counted from 0.
void Check(const std::vector<Case>& cases) {
    for (std::size_t i = 0; i < cases.size(); ++i) EXPECT_EQ(cases[i].got, cases[i].want) << "case " << i;
}

// %D reads 64 bits, with or without h or l. A comma groups by three and an underscore reads the
// value as unsigned, so -1 gives the largest 64-bit number. Zero fill does not apply to a negative
// value, which is padded with blanks, and it goes in front of a plus sign: "000+5". Zero itself
// gets no plus.
TEST(Format, DecimalGroupsSignsAndZeroFill) {
    // The one value whose magnitude has no positive counterpart in the type, so simply negating it
    // would overflow.
    const long long kMin = LLONG_MIN;
    Check({
        {F("%,D", 1234567LL), "1,234,567"},
        {F("%,D", -1234567LL), "-1,234,567"},
        {F("%,D", 0LL), "0"},
        {F("%,D", 999LL), "999"},
        {F("%,D", 1000LL), "1,000"},
        {F("%,D", -100LL), "-100"},
        {F("%_,D", -1LL), "18,446,744,073,709,551,615"},
        {F("%_D", kMin), "9223372036854775808"},
        {F("%D", kMin), "-9223372036854775808"},
        {F("%,D", kMin), "-9,223,372,036,854,775,808"},
        {F("%D", LLONG_MAX), "9223372036854775807"},
        {F("%05D", 42LL), "00042"},
        {F("%05D", -42LL), "  -42"},
        {F("%+D", 5LL), "+5"},
        {F("%+05D", 5LL), "000+5"},
        {F("%+D", 0LL), "0"},
        {F("%+D", -5LL), "-5"},
        {F("% D", 5LL), "5"},
        {F("%+_D", 5LL), "5"},
        {F("%-6D|", 42LL), "42    |"},
        {F("%6,D", 12345LL), "12,345"},
        {F("%8,D", 12345LL), "  12,345"},
        {F("%hD|%lD", 1LL << 40, -(1LL << 40)), "1099511627776|-1099511627776"},
        {F("%*D", 4, 7LL), "   7"},
    });
}

TEST(Format, AddressConversions) {
    const unsigned char v6[16] = {0xfe, 0x80, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 1};
    const unsigned char mac[6] = {0x00, 0x1a, 0x2b, 0xff, 0x00, 0x01};
    Check({
        {F("%I", 0xC0A80001u), "192.168.0.1"},
        {F("%15I|", 0xC0A80001u), "    192.168.0.1|"},
        {F("%-15I|", 0x7F000001u), "127.0.0.1      |"},
        {F("%.3I", 0xC0A80001u), "192"},
        {F("%I:%d", 0x0A000001u, 5000), "10.0.0.1:5000"},
        {F("%J", v6), "fe80::1"},
        {F("[%J]:%d", static_cast<const unsigned char*>(nullptr), 80), "[(null)]:80"},
        {F("%M", mac), "00:1a:2b:ff:00:01"},
        {F("%:", mac), "00:1a:2b:ff:00:01"},
        {F("%M|%d", static_cast<const unsigned char*>(nullptr), 3), "(null)|3"},
    });
}

TEST(Format, TextsAndNullArguments) {
    CZunString abcdef("abcdef");
    const char withZero[] = {'a', '\0', 'b'};
    // Three bytes with a zero in the middle: %S goes by the stored length and gives all three, %s
    // stops after the 'a'.
    CZunString zeroed(withZero, 3);
    // Six bytes but three characters, which separates the two ways of counting. "%4.2S" keeps the
    // last two characters and pads them to four with two blanks, while "%.2s" takes two bytes,
    // here just the first character.
    CZunString utf8("\xC3\xA9\xE2\x82\xAC" "x");  // é € x
    const win::WCHAR wide[] = {u'h', u'\u00e9', 0};
    Check({
        {F("%s|%S", static_cast<const char*>(nullptr), static_cast<const CZunString*>(nullptr)), "(null)|(null)"},
        {F("%ls|%U", static_cast<const win::WCHAR*>(nullptr), static_cast<const win::WCHAR*>(nullptr)),
         "(null)|(null)"},
        // A null's text is cut as the conversion's texts are: bytes for %s,
        // characters (the last ones when right-justified) for %S, %ls and %U.
        {F("%5.3s|%5.3S|%-5.3S|", static_cast<const char*>(nullptr), static_cast<const CZunString*>(nullptr),
           static_cast<const CZunString*>(nullptr)),
         "  (nu|  ll)|(nu  |"},
        {F("%5.3ls|%5.3U|%.2U", static_cast<const win::WCHAR*>(nullptr), static_cast<const win::WCHAR*>(nullptr),
           static_cast<const win::WCHAR*>(nullptr)),
         "  ll)|  ll)|(n"},
        {F("%.3S", &abcdef), "abc"},
        {F("%5.3S", &abcdef), "  def"},
        {F("%-5.3S", &abcdef), "abc  "},
        {F("%*.*S", 5, 3, &abcdef), "  def"},
        {F("%8S|%-8S|", &abcdef, &abcdef), "  abcdef|abcdef  |"},
        {F("%S", &zeroed), std::string(withZero, 3)},
        {F("%s", withZero), "a"},
        {F("%.2S", &utf8), "\xC3\xA9\xE2\x82\xAC"},
        {F("%4.2S", &utf8), "  \xE2\x82\xAC" "x"},
        {F("%5S", &utf8), "  \xC3\xA9\xE2\x82\xAC" "x"},
        {F("%.2s", "\xC3\xA9\xE2\x82\xAC"), "\xC3\xA9"},
        {F("%5s|%-5s|%.2s", "ab", "ab", "abc"), "   ab|ab   |ab"},
        {F("%ls|%U", wide, wide), "h\xC3\xA9|h\xC3\xA9"},
        {F("%3ls|", wide), " h\xC3\xA9|"},
        {F("%lc%lc", 0x41, 0x20AC), "A\xE2\x82\xAC"},
        {F("%c%c", 'A', 0x142), "AB"},
        {F("[%c]", 0), "[]"},
        {F("%3c|%-3c|", 'x', 'y'), "  x|y  |"},
        {F("100%%"), "100%"},
    });
}

// A dump line has 16 text columns, a blank, three columns for each byte and a line feed. Control
// bytes and 0x7F show as dots, while 0x80 and above are copied as they are. A length outside 1 to
// 65536 gives no text, and a null pointer still uses up its length argument.
TEST(Format, MemoryDump) {
    const unsigned char data[17] = {0x41, 0x42, 0x0A, 0x7F, 0x20, 0x00, 0xFF, 'x', 'y', 'z', '0', '1', '2', '3', '4', '5', 0x80};
    Check({
        {F("%m", data, 3), "AB." + std::string(13, ' ') + "  41 42 0A\n"},
        {F("%m", data, 17),
         "AB.. .\xFFxyz012345  41 42 0A 7F 20 00 FF 78 79 7A 30 31 32 33 34 35\n"
         "\x80" + std::string(15, ' ') + "  80\n"},
        {F("[%m]", data, 0), "[]"},
        {F("[%m]", data, 65537), "[]"},
        {F("[%m]", data, -1), "[]"},
        {F("%m|%d", static_cast<const unsigned char*>(nullptr), 4, 9), "(null)|9"},
        {F("%m|%d", data, 1, 9), "A" + std::string(15, ' ') + "  41\n|9"},
    });
    std::vector<unsigned char> big(65536, 'q');
    std::string dump = F("%m", big.data(), 65536);
    // 65536 bytes make 4096 lines of 16, each 16 + 1 + 48 + 1 = 66 bytes long.
    EXPECT_EQ(dump.size(), 4096u * 66u);
    EXPECT_EQ(dump.substr(dump.size() - 66), std::string(16, 'q') + " " + [] {
        std::string hex;
        for (int i = 0; i < 16; ++i) hex += " 71";
        return hex;
    }() + "\n");
}

TEST(Format, ConversionsHandedToTheCLibrary) {
    int marker = 0;
    char pointer[64];
    // The text of a pointer differs between C libraries, so the expected one is taken from the
    // library in use.
    std::snprintf(pointer, sizeof pointer, "%p", static_cast<void*>(&marker));
    // Lengths decide how much of the argument is kept: 65537 under h and 257 under hh both leave
    // 1. %f rounds its value to float first, which shows in the tenth digit of 0.1, while lf, Lf
    // and llf keep the double.
    Check({
        {F("%d|%5d|%-5d|%05d", 42, 42, 42, 42), "42|   42|42   |00042"},
        {F("%d|%i|%ld|%lld", INT_MIN, 0, INT_MAX, LLONG_MIN), "-2147483648|0|2147483647|-9223372036854775808"},
        {F("%x|%X|%o|%u|%i", 255, 255, 8, -1, -7), "ff|FF|10|4294967295|-7"},
        // %ld takes a 32-bit value, whatever the width of the C library's long.
        {F("%ld|%lu|%lx|%d", -1, -1, -1, 7), "-1|4294967295|ffffffff|7"},
        {F("%lld|%Ld|%llx", 1LL << 40, -(1LL << 40), 1LL << 40), "1099511627776|-1099511627776|10000000000"},
        {F("%zu|%zd|%zx", std::size_t(1) << 40, -5LL, std::size_t(255)), "1099511627776|-5|ff"},
        // z with any other letter takes its 64-bit value too; the text is the piece.
        {F("%zs %s", 5LL, "x"), "%zs x"},
        {F("%zD|%zc|%zf|%zI|%5zS|%d", 1LL, 2LL, 3LL, 4LL, 5LL, 7), "%zD|%zc|%zf|%zI|%5zS|7"},
        {F("%hd|%hhd|%hu", 65537, 257, -1), "1|1|65535"},
        {F("%*d|%-*d|%.*d", 6, 42, 4, 1, 3, 7), "    42|1   |007"},
        {F("%+d|% d", 5, 5), "+5| 5"},
        {F("%.10f", 0.1), "0.1000000015"},
        {F("%.10lf", 0.1), "0.1000000000"},
        {F("%.10Lf|%.10llf", 0.1, 0.1), "0.1000000000|0.1000000000"},
        {F("%.3e|%g|%G", 1234.5, 0.5, 1e-10), "1.234e+03|0.5|1E-10"},
        {F("%.f|%.0f", 2.5, 3.5), "2|4"},
        {F("%8.3f|%-8.2f|", 3.14159, 2.5), "   3.142|2.50    |"},
        {F("%p", static_cast<void*>(&marker)), pointer},
        {F("%d%%%d", 1, 2), "1%2"},
    });
}

// An unknown conversion is copied with its flags and width and leaves the argument for the next
// one, so 5 reaches the %d. That holds for %n too, which writes nowhere. A format that ends inside
// a conversion is copied as well.
TEST(Format, UnknownLettersAreCopiedAndTakeNoArgument) {
    Check({
        {F("%y|%d", 5), "%y|5"},
        {F("%n|%d", 5), "%n|5"},
        {F("%5C|%d", 6), "%5C|6"},
        {F("abc%"), "abc%"},
        {F("abc%-5"), "abc%-5"},
    });
}

TEST(Format, WidthsAndPrecisionsStayWithinTheScratchBuffer) {
    // 0xA0000 is 655360 characters. Wider fields are cut to it on the padding side, so the digit
    // at the end survives.
    constexpr std::size_t kLimit = 0xA0000;
    std::string wide = F("%1000000d", 5);
    EXPECT_EQ(wide.size(), kLimit);
    EXPECT_EQ(wide.back(), '5');
    EXPECT_EQ(F("%*d", INT_MAX, 5).size(), kLimit);
    // A negative width argument means left-justified with its magnitude, and the magnitude of
    // INT_MIN does not fit an int. The extra character is the bar after the field.
    EXPECT_EQ(F("%-*d|", INT_MIN, 5).size(), kLimit + 1);
    // This width is too large even for 64 bits, so reading its digits must stop at a limit and not
    // wrap round.
    EXPECT_EQ(F("%99999999999999999999d", 5).size(), kLimit);
    EXPECT_EQ(F("%1000000s", "x").size(), kLimit);
    EXPECT_EQ(F("%1000000D", 1LL).size(), kLimit);

    std::string digits = F("%.1000000d", 5);
    // Only bounds are checked: the precision has to stay large but may be lowered by some amount
    // to fit the buffer.
    EXPECT_GT(digits.size(), 600000u);
    EXPECT_LE(digits.size(), kLimit);
    EXPECT_EQ(digits.back(), '5');
    std::string huge = F("%.*lf", INT_MAX, 1e308);
    EXPECT_GT(huge.size(), 600000u);
    EXPECT_LE(huge.size(), kLimit);
    // 1e308 has 309 digits before the point. The leading ones must be there, so the cut has to
    // come out of the decimals.
    EXPECT_EQ(huge.substr(0, 4), "1000");
    // Width and precision both exceed the buffer. The number is shortened, then the width fills
    // the field up to exactly the limit, and the bar follows.
    EXPECT_EQ(F("%1000000.1000000lf|", -1e308).size(), kLimit + 1);
    EXPECT_LE(F("%.99999999999e", 1.5).size(), kLimit);

    // A text longer than the scratch buffer is cut to it; S keeps all bytes.
    std::string big(kLimit + 100, 'a');
    EXPECT_EQ(F("%s", big.c_str()).size(), kLimit);
    CZunString bigString(big.data(), int(big.size()));
    EXPECT_EQ(F("%S", &bigString).size(), big.size());
}

// Long runs of blanks as "[n blanks]", so that a wrong field reads briefly.
std::string Blanks(const std::string& s) {
    std::string out;
    for (std::size_t i = 0; i < s.size();) {
        // A run that reaches the end of the text finds no other character, and the minimum then
        // gives the text's size. On a character that is not blank, end equals i and the run is
        // empty.
        const std::size_t end = std::min(s.find_first_not_of(' ', i), s.size());
        if (end - i > 8) {
            out += "[" + std::to_string(end - i) + " blanks]";
            i = end;
        } else {
            out += s[i++];
        }
    }
    return out;
}

// S, ls, U and lc honour the full width: one character in 700000 leaves 699999 blanks. Under %s
// the same field ends at 655360, which leaves 655359.
TEST(Format, CharacterConversionsTakeWidthsBeyondTheScratchBuffer) {
    const CZunString x("x"), ab("ab");
    const win::WCHAR wx[] = {'x', 0};
    Check({
        {Blanks(F("%700000S", &x)), "[699999 blanks]x"},
        {Blanks(F("%*S", 700000, &x)), "[699999 blanks]x"},
        {Blanks(F("%700000ls", wx)), "[699999 blanks]x"},
        {Blanks(F("%700000U", wx)), "[699999 blanks]x"},
        {Blanks(F("%700000lc", unsigned('x'))), "[699999 blanks]x"},
        {Blanks(F("%-700000S|", &x)), "x[699999 blanks]|"},
        // A right-justified field with a width keeps the last characters.
        {Blanks(F("%700000.1S", &ab)), "[699999 blanks]b"},
        // The byte conversions still stop at the scratch buffer.
        {Blanks(F("%700000s", "x")), "[655359 blanks]x"},
    });
}

TEST(Format, NullEmptyAndLongFormats) {
    CZunString out("old");
    // This list is never started, so it may be used only with formats that read no argument, as
    // the null and the empty one here.
    va_list none{};
    FormatV(out, nullptr, none);
    EXPECT_EQ(Bytes(out), "(null format string)");
    out = CZunString("old");
    FormatV(out, "", none);
    EXPECT_EQ(out.GetLength(), 0);
    // An empty result holds no record at all, so the old one is let go and no empty one takes its
    // place.
    EXPECT_EQ(out.Record(), nullptr);
    EXPECT_EQ(F("plain text"), "plain text");

    std::string piece(3000, 'z');
    // Makes 9005 bytes from four pieces, so the output has to grow while earlier pieces are
    // already in place.
    std::string many = F("%s-%s-%s-%d", piece.c_str(), piece.c_str(), piece.c_str(), 99);
    EXPECT_EQ(many, piece + "-" + piece + "-" + piece + "-99");
}

TEST(Format, FormatAndFormatNew) {
    CZunString s("before");
    s.Format("%s=%d", "x", 3);
    EXPECT_EQ(Bytes(s), "x=3");
    // The old value may be an argument of the new one.
    s.Format("[%S]", &s);
    EXPECT_EQ(Bytes(s), "[x=3]");
    EXPECT_EQ(Bytes(CZunString::FormatNew("%,D datagrams, %,D bytes received", 1234LL, 5678901LL)),
              "1,234 datagrams, 5,678,901 bytes received");
}

// Takes the starting text by value and returns it with the addition, so each row shows both parts
// and no row affects another.
std::string Appended(std::string out, const char* fmt, ...) {
    va_list args;
    va_start(args, fmt);
    FormatAppendV(out, fmt, args);
    va_end(args);
    return out;
}

// Gathered lines: each text goes after what is there, longer than the
// formatter's first storage too.
TEST(Format, AppendAddsTheTextAfterWhatIsThere) {
    const std::string piece(3000, 'z');
    Check({
        {Appended("n.r...\n", "Recv#%d: from %I:%d: %s\n", 7, 0x7f000001u, 4000, "Data #3"),
         "n.r...\nRecv#7: from 127.0.0.1:4000: Data #3\n"},
        {Appended("", "%,D datagrams", 1234LL), "1,234 datagrams"},
        {Appended("a", ""), "a"},
        {Appended("a", "%s-%d", piece.c_str(), 5), "a" + piece + "-5"},
        {Appended("a", nullptr), "a(null format string)"},
    });
}

TEST(Format, ManyThreadsFormatAtOnce) {
    constexpr int kThreads = 6;
    constexpr int kRounds = 300;
    std::vector<std::thread> threads;
    std::vector<int> mismatches(kThreads, 0);
    for (int t = 0; t < kThreads; ++t) {
        threads.emplace_back([t, &mismatches] {
            for (int i = 0; i < kRounds; ++i) {
                // Length and letter depend on the thread, so text that strayed from one thread
                // into another would differ from what is expected. The longest is 49 + 5 * 300 =
                // 1549 bytes, which fits the 2048 below with the rest of the line.
                std::string payload(std::size_t(i % 50 + t * 300), char('a' + t));
                // The thread number becomes the last part of the address: thread 3 formats
                // 127.0.0.3.
                unsigned address = 0x7F000000u + unsigned(t);
                CZunString line = CZunString::FormatNew("Recv#%d: from %I:%d: %s\n", i, address, 4000 + t,
                                                        payload.c_str());
                char expect[2048];
                std::snprintf(expect, sizeof expect, "Recv#%d: from 127.0.0.%d:%d: %s\n", i, t, 4000 + t,
                              payload.c_str());
                // Counted in the thread's own element and checked after the joins, so the test
                // needs no lock.
                if (Bytes(line) != expect) ++mismatches[std::size_t(t)];
            }
        });
    }
    for (std::thread& th : threads) th.join();
    for (int t = 0; t < kThreads; ++t) EXPECT_EQ(mismatches[std::size_t(t)], 0) << "thread " << t;
}

}  // namespace
