/*
 * Runs a hash table keyed by CZunString through hashing, lookup, growth and replacement. A key is
 * hashed and compared by its bytes, while its node holds a reference to the key's record, so a
 * lookup with a freshly built string finds an entry whose original handle is gone. Each test
 * builds its own table.
 */
#include "base/UnivHash.h"
#include <gtest/gtest.h>
#include <string>
#include <vector>
#include "text/ZunString.h"

namespace {

using StringTable = CZunUnivHash_New_KeyIsClass<CZunString, int>;

// Up to four bytes are read as a number, first byte lowest, so "AB" (0x41, 0x42) gives 0x4241. For
// a longer key the hash is rotated left by 7 bits before each next byte is XORed in.
TEST(UnivHashStringKey, HashesShortKeysAsBytesAndLongerByRotation) {
    StringTable table(16);
    struct Case {
        CZunString key;
        std::uint32_t hash;
    };
    const Case cases[] = {
        {CZunString(), 0},
        {CZunString("AB"), 0x4241},
        {CZunString("abcd"), 0x64636261},
        {CZunString("abcde"), 0x1C58F263},
        {CZunString("ABCDE"), 0x1850E241},
    };
    for (const Case& c : cases) EXPECT_EQ(table.Hash(c.key), c.hash) << c.key.GetBuffer();
}

TEST(UnivHashStringKey, KeysMatchByBytesNotByRecord) {
    StringTable table(16);
    ASSERT_EQ(table.Add(CZunString("shaper"), 1), StringTable::eStored);
    // The explicit length is needed: without it the text would end at the zero byte and the key
    // would be "a".
    ASSERT_EQ(table.Add(CZunString("a\0b", 3), 2), StringTable::eStored);
    struct Case {
        CZunString key;
        int found;
        int value;
    };
    const Case cases[] = {
        {CZunString("shaper"), 0, 1},      // another record, same bytes
        {CZunString("Shaper"), 1, 0},      // case matters
        {CZunString("shape"), 1, 0},
        {CZunString("a\0b", 3), 0, 2},     // bytes after a zero byte count
        {CZunString("a\0c", 3), 1, 0},
        {CZunString("a"), 1, 0},
    };
    for (const Case& c : cases) {
        int value = 0;
        EXPECT_EQ(table.Find(c.key, &value), c.found) << c.key.GetLength();
        EXPECT_EQ(value, c.value) << c.key.GetLength();
    }
}

TEST(UnivHashStringKey, TableKeepsItsOwnReferenceToEachKeyThroughGrowth) {
    // Capacity doubles when one more entry would exceed it: 2, 4, 8, 16, 32, and the 33rd key
    // brings it to 64.
    StringTable table(2);
    for (int i = 0; i < 40; ++i) {
        CZunString key(("user-" + std::to_string(i)).c_str());
        ASSERT_EQ(table.Add(key, i), StringTable::eStored);
    }  // the callers' handles are gone; the table's copies remain
    EXPECT_EQ(table.Capacity(), 64u);
    for (int i = 0; i < 40; ++i) {
        int value = -1;
        EXPECT_EQ(table.Find(CZunString(("user-" + std::to_string(i)).c_str()), &value), 0) << i;
        EXPECT_EQ(value, i);
    }
    std::vector<std::string> keys;
    for (const StringTable::Node& node : table) keys.emplace_back(node.m_Key.GetBuffer(), node.m_Key.GetLength());
    EXPECT_EQ(keys.size(), 40u);
    EXPECT_EQ(table.Remove(CZunString("user-7")), 0);
    EXPECT_EQ(table.Find(CZunString("user-7")), 1);
}

TEST(UnivHashStringKey, ReplaceCarriesTheNewKeyRecord) {
    StringTable table(4);
    CZunString first("name");
    ASSERT_EQ(table.Add(first, 1), StringTable::eStored);
    EXPECT_EQ(table.begin()->m_Key.Record(), first.Record());  // shared, not copied
    // Equal bytes in a separate record, so the pointer comparison below can tell which of the two
    // keys the node holds.
    CZunString second("name");
    ASSERT_EQ(table.Add(second, 2, StringTable::eReplace), StringTable::eStored);
    EXPECT_EQ(table.begin()->m_Key.Record(), second.Record());
    EXPECT_EQ(table.begin()->m_Value, 2);
}

}  // namespace
