/*
 * Checks the doubly linked list whose links live inside the items, so adding one copies nothing.
 * The plain list leaves its items to their owner and unlinks them when it ends, while CZunDListAD
 * deletes them. Items made on the stack are declared before their list, so the list ends first.
 */
#include "base/DList.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

// With a `deleted` string the destructor appends the item's name, which records both whether and
// in what order items are deleted. The string must outlive the item.
struct Item : CZunDLink {
    explicit Item(char name, std::string* deleted = nullptr) : m_Name(name), m_pDeleted(deleted) {}
    ~Item() {
        if (m_pDeleted) *m_pDeleted += m_Name;
    }
    char m_Name;
    std::string* m_pDeleted;
};

std::string Names(const CZunDList<Item>& list) {
    std::string names;
    // A wrongly linked chain could loop for ever; the limit ends the walk after 100 items and the
    // comparison then fails.
    int guard = 0;
    for (Item* i = list.GetFirst(); i && guard < 100; i = list.GetNext(i), ++guard) names += i->m_Name;
    return names;
}

TEST(DList, EmptyListHasNoFirstItem) {
    CZunDList<Item> list;
    EXPECT_TRUE(list.IsEmpty());
    EXPECT_EQ(list.GetFirst(), nullptr);
    EXPECT_EQ(list.RemoveFirst(), nullptr);
}

TEST(DList, RemoveFirstReturnsItemsInInsertionOrderAndListTakesNewItemsAfterwards) {
    Item a('a'), b('b'), c('c'), d('d');
    CZunDList<Item> list;
    list.AddAtEnd(&a);
    list.AddAtEnd(&b);
    list.AddAtEnd(&c);
    EXPECT_EQ(list.RemoveFirst(), &a);
    EXPECT_EQ(list.RemoveFirst(), &b);
    EXPECT_EQ(list.RemoveFirst(), &c);
    EXPECT_TRUE(list.IsEmpty());
    EXPECT_FALSE(c.IsLinked());
    EXPECT_EQ(c.m_pNext, nullptr);
    // The end pointer must be back at the sentinel: otherwise d would be
    // chained behind the removed c and the list would still look empty.
    list.AddAtEnd(&d);
    EXPECT_EQ(Names(list), "d");
    list.Remove(&d);
}

// Covers the first, middle and last item. Removing the last must move the list's end back to 'b',
// or the 'd' added next would be lost.
TEST(DList, RemovingAnyItemKeepsBothEndsUsable) {
    struct Case {
        int removed;
        const char* after;
    };
    for (Case t : {Case{0, "bcd"}, Case{1, "acd"}, Case{2, "abd"}}) {
        SCOPED_TRACE(t.removed);
        Item items[] = {Item('a'), Item('b'), Item('c')};
        Item d('d');
        CZunDList<Item> list;
        for (Item& i : items) list.AddAtEnd(&i);
        list.Remove(&items[t.removed]);
        EXPECT_FALSE(items[t.removed].IsLinked());
        list.AddAtEnd(&d);
        EXPECT_EQ(Names(list), t.after);
        while (list.RemoveFirst()) {
        }
    }
}

TEST(DList, ItemUnlinksItselfWithoutItsListAndSecondRemoveDoesNothing) {
    Item a('a'), b('b');
    CZunDList<Item> list;
    list.AddAtEnd(&a);
    list.AddAtEnd(&b);
    b.Unlink();
    // An unlinked item can be unlinked again without effect, both by itself and through the list's
    // static Remove.
    b.Unlink();
    CZunDList<Item>::Remove(&b);
    EXPECT_EQ(Names(list), "a");
    list.Remove(&a);
    EXPECT_TRUE(list.IsEmpty());
}

TEST(DList, DeletingListDeletesItsItemsFirstItemFirst) {
    std::string deleted;
    {
        CZunDListAD<Item> list;
        // These items must come from new, since the list deletes them.
        list.AddAtEnd(new Item('a', &deleted));
        list.AddAtEnd(new Item('b', &deleted));
    }
    EXPECT_EQ(deleted, "ab");
}

TEST(DList, PlainListDeletesNothingAndLeavesItsItemsUnlinked) {
    std::string deleted;
    Item a('a', &deleted), b('b', &deleted);
    {
        CZunDList<Item> list;
        list.AddAtEnd(&a);
        list.AddAtEnd(&b);
    }
    // Checked while both items still live, as their own destructors will append to the string
    // later.
    EXPECT_EQ(deleted, "");
    EXPECT_FALSE(a.IsLinked());
    EXPECT_FALSE(b.IsLinked());
    a.Unlink();  // must not touch the destroyed list
}

}  // namespace
