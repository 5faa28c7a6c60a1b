/*
 * Checks a byte string whose handles share counted records, along with its searches, edits, hash,
 * conversions and the pool that supplies the records. Copying a handle shares the record, and an
 * edit must leave other holders' bytes alone, so many tests compare Record() pointers as well as
 * contents. Most cases sit in tables that list the boundary inputs next to the expected result.
 * The pool tests count live records and therefore need every other string in the process to be
 * gone.
 */
#include <gtest/gtest.h>

#include <climits>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

#include "text/StringPool.h"
#include "text/ZunString.h"

namespace {

// Takes the length from the string, so zero bytes inside it survive the comparison.
std::string Bytes(const CZunString& s) { return std::string(s.GetBuffer(), std::size_t(s.GetLength())); }

// Passes the length explicitly for the same reason; the size must fit an int.
CZunString Str(const std::string& s) { return CZunString(s.data(), int(s.size())); }

// The forms differ only in whether a record exists: text given as "" has one, the others have
// none. Length, buffer, equality and hash must not reveal the difference.
TEST(ZunString, EveryEmptyFormIsTheSameEmptyString) {
    const struct {
        const char* name;
        CZunString s;
        bool hasRecord;
    } cases[] = {
        {"default", CZunString(), false},
        {"null text", CZunString(static_cast<const char*>(nullptr)), false},
        {"pointer, length 0", CZunString("abc", 0), false},
        {"pointer, negative length", CZunString("abc", -4), false},
        {"Zeroed(0)", CZunString::Zeroed(0), false},
        {"length overflowing the buffer size", CZunString(nullptr, INT_MAX), false},
        {"empty text", CZunString(""), true},
        {"Empty()", CZunString::Empty(), false},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(c.s.GetLength(), 0) << c.name;
        EXPECT_EQ(c.s.Record() != nullptr, c.hasRecord) << c.name;
        // Asserted, because the next line reads through the pointer. A string without a record
        // still has to offer a readable terminator.
        ASSERT_NE(c.s.GetBuffer(), nullptr) << c.name;
        EXPECT_EQ(c.s.GetBuffer()[0], '\0') << c.name;
        EXPECT_TRUE(c.s == CZunString()) << c.name;
        EXPECT_TRUE(c.s == CZunString("")) << c.name;
        EXPECT_EQ(c.s.GetHash(), 0u) << c.name;
    }
}

TEST(ZunString, HoldsAnyBytesFollowedByEightZeroBytes) {
    const char raw[] = {'a', '\0', 'b', '\xFF'};
    CZunString s(raw, 4);
    ASSERT_EQ(s.GetLength(), 4);
    EXPECT_EQ(std::memcmp(s.GetBuffer(), raw, 4), 0);
    // Indexes 4 to 11 are the eight bytes behind a content of four.
    for (int i = 4; i < 12; ++i) EXPECT_EQ(s.GetBuffer()[i], '\0') << i;

    CZunString zeros = CZunString::Zeroed(5);
    EXPECT_EQ(Bytes(zeros), std::string(5, '\0'));
    EXPECT_EQ(Bytes(CZunString(nullptr, 3)), std::string(3, '\0'));
    EXPECT_EQ(Bytes(CZunString("text")), "text");
    EXPECT_FALSE(CZunString("ab") == CZunString("abc"));
    EXPECT_FALSE(CZunString("abc") == CZunString("abd"));
}

TEST(ZunString, CopiesShareOneRecord) {
    CZunString a("shared");
    CZunString b = a;
    CZunString c;
    c = b;
    EXPECT_EQ(a.Record(), b.Record());
    EXPECT_EQ(a.Record(), c.Record());
    c = c;  // self-assignment keeps the record alive
    EXPECT_EQ(Bytes(c), "shared");
    // The cast makes this a move: d takes over the record and c is left as an empty string without
    // one.
    CZunString d = static_cast<CZunString&&>(c);
    EXPECT_EQ(c.Record(), nullptr);
    EXPECT_EQ(d.Record(), a.Record());
}

TEST(ZunString, ConcatenationSharesAnOperandWithoutARecord) {
    CZunString a("abc"), b("de"), none;
    // Joining with a string that has no record adds no bytes, so the other operand's record is
    // shared instead of copied.
    EXPECT_EQ((none + b).Record(), b.Record());
    EXPECT_EQ((a + none).Record(), a.Record());
    CZunString ab = a + b;
    EXPECT_EQ(Bytes(ab), "abcde");
    EXPECT_NE(ab.Record(), a.Record());
    EXPECT_EQ(Bytes(a), "abc");
}

// The range from pos to pos + count is clipped to the text: -2 with 5 covers -2 to 3 and leaves
// "abc". A count of -1 runs to the end, but gives nothing with a negative pos. The INT_MAX rows
// require that 3 + INT_MAX does not overflow into a wrong bound.
TEST(ZunString, RightAndMidCopyShareOrEmptyByTheirBounds) {
    CZunString s("abcdef");
    const struct {
        int pos, count;
        const char* text;
        bool shares;
    } mids[] = {
        {-2, 5, "abc", false}, {2, -1, "cdef", false}, {6, 1, "", false},  {0, 6, "abcdef", true},
        {0, 10, "abcdef", true}, {1, 2, "bc", false},  {5, 1, "f", false}, {1, 5, "bcdef", false},
        {0, 0, "", false},     {-7, 3, "", false},    {-2, -1, "", false}, {-1, 100, "abcdef", true},
        {INT_MIN, INT_MAX, "", false}, {3, INT_MAX, "def", false},
    };
    for (const auto& m : mids) {
        CZunString r = s.Mid(m.pos, m.count);
        EXPECT_EQ(Bytes(r), m.text) << m.pos << "," << m.count;
        // A range that covers the whole text returns the same record; a shorter one gets its own
        // or none.
        EXPECT_EQ(r.Record() == s.Record(), m.shares) << m.pos << "," << m.count;
    }
    CZunString three("xyz");
    EXPECT_EQ(three.Right(10).Record(), three.Record());
    EXPECT_EQ(three.Right(3).Record(), three.Record());
    EXPECT_EQ(Bytes(three.Right(2)), "yz");
    EXPECT_EQ(three.Right(0).Record(), nullptr);
    EXPECT_EQ(three.Right(-1).Record(), nullptr);
}

// A length of -1 measures the needle up to its terminator. An empty or null needle, a negative pos
// and a pos at or past the end all give -1. In "adbc", 97 + 100 and 98 + 99 both sum to 197, so
// the match at 0 must be rejected and the one at 2 found.
TEST(ZunString, FindReturnsTheFirstOccurrenceAtOrAfterPos) {
    const struct {
        const char* hay;
        int pos;
        const char* needle;
        int len;
        int result;
    } cases[] = {
        {"aaa", 1, "aa", -1, 1},        {"aaa", 0, "", -1, -1},       {"abcabc", 0, "bc", -1, 1},
        {"abcabc", 2, "bc", -1, 4},     {"abcabc", 5, "bc", -1, -1},  {"abcabc", -1, "a", -1, -1},
        {"abcabc", 0, "abcabcd", -1, -1}, {"abc", 0, "abc", 0, -1},  {"abc", 0, "cx", 1, 2},
        // Equal byte sums ("ad" and "bc") must still compare the bytes.
        {"adbc", 0, "bc", -1, 2},       {"xyz", 0, "q", -1, -1},      {"abc", 0, "abc", -1, 0},
        {"abc", 3, "c", -1, -1},        {"\x80\x7F", 0, "\x7F", -1, 1},
    };
    for (const auto& c : cases) EXPECT_EQ(CZunString(c.hay).Find(c.pos, c.needle, c.len), c.result) << c.hay << "/" << c.needle;
    EXPECT_EQ(CZunString("abc").Find(0, nullptr, 2), -1);
    const char withZero[] = {'x', '\0', 'y'};
    // With an explicit length the needle may itself contain a zero byte.
    EXPECT_EQ(CZunString(withZero, 3).Find(0, "\0y", 2), 1);
}

// The delimiters form a set of characters. Those in front of the token are skipped, and so is the
// whole run behind it: "a, b" with comma and space leaves "b". With no delimiters the whole text
// is the token.
TEST(ZunString, ExtractTokenTakesOneTokenAndKeepsTheRest) {
    const struct {
        const char* text;
        const char* delimiters;
        const char* token;
        const char* rest;
    } cases[] = {
        {"||RW|Sr", "|", "RW", "Sr"}, {"a, b", ", ", "a", "b"},  {"abc", "|", "abc", ""},
        {"|||", "|", "", ""},         {"abc||", "|", "abc", ""}, {"a|b", "", "a|b", ""},
        {"", "|", "", ""},
    };
    for (const auto& c : cases) {
        CZunString s(c.text);
        CZunString token = s.ExtractToken(CZunString(c.delimiters));
        EXPECT_EQ(Bytes(token), c.token) << c.text;
        EXPECT_EQ(Bytes(s), c.rest) << c.text;
    }
}

// The scan goes on behind each match and doesn't look at inserted text, so "aaa" yields one match
// and "ab" can become "abab" without repeating. An empty search text matches nothing.
TEST(ZunString, ReplaceRewritesNonOverlappingOccurrencesOfACopy) {
    const struct {
        const char* text;
        const char* what;
        const char* with;
        int count;
        const char* result;
    } cases[] = {
        {"aaaa", "aa", "b", 2, "bb"},       {"aaa", "aa", "b", 1, "ba"},      {"abc", "x", "y", 0, "abc"},
        {"abc", "", "y", 0, "abc"},         {"a.b.c", ".", "::", 2, "a::b::c"}, {"xx", "x", "", 2, ""},
        {"ab", "ab", "abab", 1, "abab"},
    };
    for (const auto& c : cases) {
        CZunString s(c.text);
        // Shares the record before the edit, to show that Replace leaves it unchanged for other
        // holders.
        CZunString before = s;
        EXPECT_EQ(s.Replace(CZunString(c.what), CZunString(c.with)), c.count) << c.text;
        EXPECT_EQ(Bytes(s), c.result) << c.text;
        EXPECT_EQ(Bytes(before), c.text) << c.text;
    }
    std::string big(5000, 'q');
    CZunString s = Str(big);
    // The text grows to three times its length, 5000 to 15000 bytes, so room for the result can't
    // be taken from the original size.
    EXPECT_EQ(s.Replace(CZunString("q"), CZunString("xyz")), 5000);
    EXPECT_EQ(s.GetLength(), 15000);
    EXPECT_EQ(s.Find(0, "q"), -1);
}

TEST(ZunString, SlashesToBackslashesCopiesOnWriteAndRehashes) {
    CZunString s("a/b/c");
    CZunString shared = s;
    // Asking for the hash first puts it in the cache; a value left there after the edit would then
    // be noticed.
    std::uint32_t oldHash = s.GetHash();
    EXPECT_EQ(s.SlashesToBackslashes(), 2);
    EXPECT_EQ(Bytes(s), "a\\b\\c");
    EXPECT_EQ(Bytes(shared), "a/b/c");
    EXPECT_NE(s.Record(), shared.Record());
    EXPECT_NE(s.GetHash(), oldHash);
    EXPECT_EQ(s.GetHash(), CZunString("a\\b\\c").GetHash());

    // A lone record is changed in place, and its cached hash is dropped.
    CZunString lone("x/y");
    const void* record = lone.Record();
    std::uint32_t loneHash = lone.GetHash();
    EXPECT_EQ(lone.SlashesToBackslashes(), 1);
    EXPECT_EQ(lone.Record(), record);
    EXPECT_NE(lone.GetHash(), loneHash);
    EXPECT_EQ(CZunString("none").SlashesToBackslashes(), 0);
}

// A borrowed buffer belongs to the caller, so even a sole holder must copy it before changing a
// byte. The unit '/' is stored as 0x2F, 0x00, which makes one replacement.
TEST(ZunString, SlashesToBackslashesNeverWritesABorrowedBuffer) {
    const win::WCHAR wide[] = {u'/', u'a', 0};
    CZunString borrowed = CZunString::FromWide(wide, -1, true);
    EXPECT_EQ(borrowed.SlashesToBackslashes(), 1);
    EXPECT_EQ(wide[0], u'/');
    EXPECT_EQ(borrowed.GetBuffer()[0], '\\');
}

// Bytes count as unsigned: FF 01 gives 0x01FF, and the row of five FF bytes would come out
// differently if they were sign-extended. Four bytes is the longest key read directly as a number.
TEST(ZunString, HashReadsShortKeysAsNumbersAndMixesLongOnes) {
    const struct {
        std::string bytes;
        std::uint32_t hash;
    } cases[] = {
        {"A", 0x41},
        {"AB", 0x4241},
        {"ABCD", 0x44434241},
        {std::string("\xFF\x01", 2), 0x01FF},
        {"ABCDE", 0x1850E241},  // ((((0x41 rotl 7) ^ 'B') rotl 7 ^ 'C') ...
        {std::string(5, '\xFF'), 0xEFDFBF70},
    };
    for (const auto& c : cases) {
        CZunString s = Str(c.bytes);
        EXPECT_EQ(s.GetHash(), c.hash) << c.bytes;
        EXPECT_EQ(s.GetHash(), c.hash) << c.bytes << " (cached)";
    }
}

// A count of -1 stops at the zero unit, giving two units or 4 bytes, while a count of 4 keeps the
// zero and what follows, 8 bytes. A borrowed string points into the array, so the array must
// outlive it.
TEST(ZunString, FromWideCopiesOrBorrowsTheUnits) {
    const win::WCHAR wide[] = {u'h', u'i', 0, u'x'};
    CZunString copy = CZunString::FromWide(wide, -1, false);
    CZunString borrowed = CZunString::FromWide(wide, -1, true);
    CZunString counted = CZunString::FromWide(wide, 4, false);
    EXPECT_EQ(copy.GetLength(), 4);
    EXPECT_NE(copy.GetBuffer(), reinterpret_cast<const char*>(wide));
    EXPECT_EQ(borrowed.GetBuffer(), reinterpret_cast<const char*>(wide));
    EXPECT_TRUE(copy == borrowed);
    EXPECT_EQ(counted.GetLength(), 8);
    EXPECT_EQ(CZunString::FromWide(nullptr, 3, false).GetLength(), 0);
    EXPECT_EQ(CZunString::FromWide(wide, 0, true).Record(), nullptr);
}

// Writes each unit low byte first, as the strings hold UTF-16: 0x20AC becomes AC 20. Values must
// fit 16 bits.
std::string Units(std::initializer_list<unsigned> units) {
    std::string s;
    for (unsigned u : units) {
        s += char(u & 0xFF);
        s += char(u >> 8);
    }
    return s;
}

// A four-byte character becomes one underscore, 0x5F, not a surrogate pair. A byte that starts no
// complete sequence becomes a unit of its own value, so E2 82 gives two units. The literals are
// split before "A" because it is a hex digit and would be read into the escape.
TEST(ZunStringConversions, Utf8ToUtf16DecodesUpToThreeBytesAndMarksFourByteCharacters) {
    const struct {
        std::string utf8;
        std::string utf16;
    } cases[] = {
        {"\xF0\x9F\x98\x80" "A", Units({0x5F, 0x41})},
        {"\xC3\xA9", Units({0xE9})},
        {"\xE2\x82\xAC", Units({0x20AC})},
        {"\x80z", Units({0x80, 0x7A})},
        {"\xE2\x82", Units({0xE2, 0x82})},
        {"\xF0\x9F\x98", Units({0xF0, 0x9F, 0x98})},
        {"\xC3" "A", Units({0xC3, 0x41})},
        {"\xF0\x9F\x98" "A", Units({0xF0, 0x9F, 0x98, 0x41})},
        {"", ""},
    };
    for (const auto& c : cases) EXPECT_EQ(Bytes(Str(c.utf8).Utf8ToUtf16()), c.utf16) << c.utf8;
}

// 0x7FF is the last unit that fits two bytes and 0x800 the first that needs three. Surrogates are
// not joined: each half gives three bytes. An odd byte count is not whole units and gives an empty
// string.
TEST(ZunStringConversions, Utf16ToUtf8EncodesEachUnitOnItsOwn) {
    const struct {
        std::string utf16;
        std::string utf8;
    } cases[] = {
        {Units({0x41, 0xE9, 0x20AC}), "A\xC3\xA9\xE2\x82\xAC"},
        {Units({0x7FF, 0x800}), "\xDF\xBF\xE0\xA0\x80"},
        {Units({0xD83D, 0xDE00}), "\xED\xA0\xBD\xED\xB8\x80"},
        {std::string("abc"), ""},
        {"", ""},
    };
    for (const auto& c : cases) EXPECT_EQ(Bytes(Str(c.utf16).Utf16ToUtf8()), c.utf8);
}

// Unlike Utf16ToUtf8, this joins a surrogate pair into one four-byte character and turns a lone
// half into EF BF BD, the replacement character. A trailing zero unit is not carried over.
TEST(ZunStringConversions, Utf16ToAnsiGoesThroughTheSystemCodePage) {
#ifdef _WIN32
    // The expected bytes are UTF-8, so they hold only where that is the ANSI code page.
    if (::GetACP() != win::CP_UTF8) GTEST_SKIP() << "the ANSI code page here is the system's, not UTF-8";
#endif
    const struct {
        std::string utf16;
        std::string ansi;
    } cases[] = {
        {Units({0x41, 0xE9, 0}), "A\xC3\xA9"},
        {Units({0xD83D, 0xDE00}), "\xF0\x9F\x98\x80"},
        {Units({0xD83D, 0x41}), "\xEF\xBF\xBD" "A"},
        {Units({0}), ""},
        {std::string("abc"), ""},
    };
    for (const auto& c : cases) EXPECT_EQ(Bytes(Str(c.utf16).Utf16ToAnsi()), c.ansi);
}

// A stray byte counts as one character, but a sequence cut off by the end of the text also counts
// as one, so E2 82 is one here and two units in Utf8ToUtf16. Offsets past the last character stay
// at the byte length, as the repeated 11 shows.
TEST(ZunStringConversions, Utf8LengthAndOffsetCountCharacters) {
    const struct {
        std::string text;
        int length;
        std::vector<int> offsets;  // of characters 0, 1, 2, ...
    } cases[] = {
        {"a\xC3\xA9\xE2\x82\xAC\xF0\x9F\x98\x80!", 5, {0, 1, 3, 6, 10, 11, 11}},
        {"\x80\x80", 2, {0, 1, 2}},
        {"\xC3" "A", 2, {0, 1, 2}},
        {"a\xE2\x82", 2, {0, 1, 3}},          // a sequence running past the end is one character
        {"\xF0\x9F", 1, {0, 2, 2}},
        {"\xE2\x41\x42", 3, {0, 1, 2, 3}},
        {"", 0, {0, 0}},
    };
    for (const auto& c : cases) {
        CZunString s = Str(c.text);
        EXPECT_EQ(s.Utf8Length(), c.length) << c.text;
        for (std::size_t n = 0; n < c.offsets.size(); ++n) EXPECT_EQ(s.Utf8Offset(int(n)), c.offsets[n]) << c.text << " " << n;
    }
}

TEST(ZunStringPool, GrowsByDoublingBlocksAndIsReleasedWithTheLastString) {
    // The pool exists only while some string holds a record, so one left alive elsewhere in the
    // process would fail this.
    ASSERT_EQ(CZunStringPool::Current(), nullptr);
    {
        std::vector<CZunString> strings;
        // Room for all seven strings, so the vector does not reallocate and move them while
        // records are counted.
        strings.reserve(8);
        for (int i = 0; i < 4; ++i) strings.emplace_back("x");
        const CZunNodePool<CZunStringRecord>* pool = CZunStringPool::Current();
        ASSERT_NE(pool, nullptr);
        EXPECT_EQ(pool->Uses(), 4u);
        EXPECT_EQ(pool->BlockCount(), 3);  // 1 + 2 + 4 records
        EXPECT_EQ(pool->Total(), 7u);
        EXPECT_EQ(pool->FreeCount(), 3u);
        // Puts one record back: 3 in use and 4 free, just enough for the four strings added next.
        strings.pop_back();
        EXPECT_EQ(pool->Uses(), 3u);
        EXPECT_EQ(pool->FreeCount(), 4u);
        // Freed records are reused before the pool grows.
        for (int i = 0; i < 4; ++i) strings.emplace_back("y");
        EXPECT_EQ(pool->BlockCount(), 3);
    }
    EXPECT_EQ(CZunStringPool::Current(), nullptr);
    // The earlier pool was released, so the old pointer is not used again. The new pool starts
    // over with a block of one record.
    CZunString fresh("again");
    ASSERT_NE(CZunStringPool::Current(), nullptr);
    EXPECT_EQ(CZunStringPool::Current()->Total(), 1u);
    EXPECT_EQ(CZunStringPool::Current()->Uses(), 1u);
}

// All threads copy, hash and release one shared record while making records of their own, which
// puts its reference count, its cached hash and the pool's free list under contention.
TEST(ZunStringPool, ThreadsShareRecordsAndThePool) {
    CZunString shared("shared text");
    std::vector<std::thread> threads;
    for (int t = 0; t < 4; ++t) {
        threads.emplace_back([&shared, t] {
            for (int i = 0; i < 2000; ++i) {
                CZunString copy = shared;
                // The thread number is 0 to 3, a single digit, so the result is one byte longer
                // than the shared text.
                CZunString own = copy + CZunString(std::to_string(t).c_str());
                if (own.GetLength() != shared.GetLength() + 1) ADD_FAILURE() << "wrong length";
                (void)own.GetHash();
                (void)copy.GetHash();
            }
        });
    }
    // Only after the joins are the counts settled; shared must also outlive the threads that refer
    // to it.
    for (std::thread& th : threads) th.join();
    const CZunNodePool<CZunStringRecord>* pool = CZunStringPool::Current();
    ASSERT_NE(pool, nullptr);
    EXPECT_EQ(pool->Uses(), 1u);
    // How far the pool grew depends on how the threads overlapped, so the check is relative: all
    // records but the shared one are free again.
    EXPECT_EQ(pool->FreeCount(), pool->Total() - 1);
    EXPECT_EQ(Bytes(shared), "shared text");
}

}  // namespace
