/*
 * Feeds raw terminal bytes to a key decoder and checks the PC key codes that come out, where an
 * extended key is a pair of codes starting with 0 or 0xE0. The first test runs a table of inputs
 * and also asks whether an unfinished sequence is still held back. The second releases a held
 * sequence by hand, checks that its bytes come out as ordinary keys, and then goes on using the
 * same decoder.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/KeyDecoder.h"

namespace {

using Codes = std::vector<unsigned char>;

struct DecodeCase {
    const char* what;
    std::vector<std::string> feeds;  // the bytes as the terminal delivered them
    Codes codes;
    // Whether the decoder should still keep back an unfinished sequence after the last feed.
    bool holding;
};

// All feeds go through the same decoder into one list, so only the decoder can carry a split
// sequence from one feed to the next. Bytes still held are not in the result.
Codes Decode(win::KeyDecoder& decoder, const std::vector<std::string>& feeds) {
    win::KeyDecoder::Codes codes;
    for (const std::string& bytes : feeds)
        decoder.Feed(reinterpret_cast<const unsigned char*>(bytes.data()), bytes.size(), codes);
    return Codes(codes.begin(), codes.end());
}

TEST(KeyDecoder, TerminalSequencesBecomePcKeyCodes) {
    // 23 bytes: ESC, '[', twenty digits and a final 'A'. The decoder is expected to give up on so
    // long a run and return every byte unchanged.
    const std::string longRun = "\x1b[" + std::string(20, '1') + "A";
    const DecodeCase cases[] = {
        {"plain bytes", {"ab\r\xc3\xa9"}, {'a', 'b', '\r', 0xc3, 0xa9}, false},
        {"Backspace (DEL) is 0x08", {"a\x7f\x08"}, {'a', 0x08, 0x08}, false},
        {"Ctrl+@ (NUL) is an extended key", {std::string("\0g", 2)}, {0, 0x03, 'g'}, false},
        {"cursor up", {"\x1b[A"}, {0xE0, 0x48}, false},
        {"cursor keys, application mode", {"\x1bOB\x1bOC\x1bOD"}, {0xE0, 0x50, 0xE0, 0x4D, 0xE0, 0x4B}, false},
        {"home and end", {"\x1b[H\x1b[F\x1b[1~\x1b[4~"}, {0xE0, 0x47, 0xE0, 0x4F, 0xE0, 0x47, 0xE0, 0x4F}, false},
        {"insert, delete, pages", {"\x1b[2~\x1b[3~\x1b[5~\x1b[6~"},
         {0xE0, 0x52, 0xE0, 0x53, 0xE0, 0x49, 0xE0, 0x51}, false},
        {"ctrl and alt cursor", {"\x1b[1;5A\x1b[1;3D\x1b[1;2C"}, {0xE0, 0x8D, 0, 0x9B, 0xE0, 0x4D}, false},
        {"F1 and F4", {"\x1bOP\x1bOS"}, {0, 0x3B, 0, 0x3E}, false},
        {"F5 and F10", {"\x1b[15~\x1b[21~"}, {0, 0x3F, 0, 0x44}, false},
        {"ctrl F10", {"\x1b[21;5~"}, {0, 0x67}, false},
        {"shift, ctrl, alt F1", {"\x1b[1;2P\x1b[1;5P\x1b[1;3P"}, {0, 0x54, 0, 0x5E, 0, 0x68}, false},
        {"F11, F12, ctrl F12", {"\x1b[23~\x1b[24~\x1b[24;5~"}, {0xE0, 0x85, 0xE0, 0x86, 0xE0, 0x8A}, false},
        {"Linux console F1, F5", {"\x1b[[A\x1b[[E"}, {0, 0x3B, 0, 0x3F}, false},
        {"shift tab", {"\x1b[Z"}, {0, 0x0F}, false},
        {"a sequence cut anywhere", {"x\x1b", "[2", "1;", "5~y"}, {'x', 0, 0x67, 'y'}, false},
        {"unknown keys are dropped", {"a\x1b[I\x1b[99~\x1b[?1;2cb"}, {'a', 'b'}, false},
        {"escape then a letter", {"\x1bx"}, {0x1B, 'x'}, false},
        {"two escapes then a key", {"\x1b\x1b[A"}, {0x1B, 0xE0, 0x48}, false},
        {"a control byte breaks a sequence", {"\x1b[2\x03"}, {0x1B, '[', '2', 0x03}, false},
        {"an endless sequence is bytes", {longRun}, Codes(longRun.begin(), longRun.end()), false},
        {"a cut-off sequence is held", {"a\x1b[1;"}, {'a'}, true},
    };
    for (const DecodeCase& c : cases) {
        // A fresh decoder for each case, so bytes held by one cannot join the next.
        win::KeyDecoder decoder;
        EXPECT_EQ(Decode(decoder, c.feeds), c.codes) << c.what;
        EXPECT_EQ(decoder.Holding(), c.holding) << c.what;
    }
}

TEST(KeyDecoder, ReleasedSequenceIsKeysOfItsOwn) {
    win::KeyDecoder decoder;
    // A lone ESC may be the start of a sequence, so no code comes out yet.
    EXPECT_EQ(Decode(decoder, {"\x1b"}), Codes{});
    win::KeyDecoder::Codes codes;
    decoder.Release(codes);
    EXPECT_EQ(Codes(codes.begin(), codes.end()), Codes{0x1B});
    EXPECT_FALSE(decoder.Holding());
    // Nothing of the released sequence lingers.
    EXPECT_EQ(Decode(decoder, {"A"}), Codes{'A'});

    EXPECT_EQ(Decode(decoder, {"\x1b[1"}), Codes{});
    // The list still has the 0x1B of the first release.
    codes.clear();
    decoder.Release(codes);
    // The outer parentheses keep the macro from splitting the braced list at its commas.
    EXPECT_EQ(Codes(codes.begin(), codes.end()), (Codes{0x1B, '[', '1'}));
}

}  // namespace
