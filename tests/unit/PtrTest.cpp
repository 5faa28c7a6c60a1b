/*
 * Checks two array templates at their edges: empty arrays, allocations that fail, resizing, and
 * growth through the index operator. What a failed allocation does depends on the mode given to
 * the constructor and, for mode 0, on the process-wide g_bThrowOnAllocError, which a scope guard
 * sets for one case at a time. Failures are provoked with impossible sizes, so no fake allocator
 * is needed.
 */
#include "base/Ptr.h"

#include <gtest/gtest.h>

#include <climits>
#include <cstring>
#include <string>

#if defined(__SANITIZE_ADDRESS__)
// Requests that cannot be met must come back as null, as they do without the
// sanitizer, instead of aborting the test.
extern "C" const char* __asan_default_options() { return "allocator_may_return_null=1"; }
#endif

namespace {

struct Page {
    char bytes[4096];
};

// Larger than any address space once multiplied out, but no 64-bit overflow.
constexpr std::uint64_t kTooManyInts = std::uint64_t(1) << 60;
// Byte size overflows 64 bits.
constexpr std::uint64_t kOverflowingInts = std::uint64_t(1) << 62;

// Leaving the scope sets the flag to false, not to its earlier value, so an inner guard would
// switch an outer one off early.
struct ThrowFlag {
    explicit ThrowFlag(bool on) { g_bThrowOnAllocError = on; }
    ~ThrowFlag() { g_bThrowOnAllocError = false; }
};

TEST(Ptr, EmptyArrayIsValid) {
    CZunPtr<int> p(0);
    EXPECT_TRUE(p.IsValid());
    EXPECT_EQ(p.Count(), 0u);
}

// Mode -1 gives an empty array even with the flag on, mode 1 throws even with it off, and mode 0
// does what the flag says.
TEST(Ptr, AllocationFailureFollowsMode) {
    struct Case {
        std::uint64_t n;
        int mode;
        bool flag;
        bool throws;
    };
    const Case cases[] = {
        {kTooManyInts, -1, false, false}, {kTooManyInts, -1, true, false}, {kTooManyInts, 0, false, false},
        {kTooManyInts, 0, true, true},    {kTooManyInts, 1, false, true},  {kOverflowingInts, -1, false, false},
        {kOverflowingInts, 1, false, true},
    };
    for (const Case& t : cases) {
        SCOPED_TRACE(testing::Message() << "n=" << t.n << " mode=" << t.mode << " flag=" << t.flag);
        ThrowFlag flag(t.flag);
        if (t.throws) {
            try {
                CZunPtr<int> p(t.n, t.mode);
                ADD_FAILURE() << "no exception";
            } catch (const char* text) {
                EXPECT_STREQ(text, "Memory allocation error");
            }
        } else {
            CZunPtr<int> p(t.n, t.mode);
            EXPECT_EQ(p.Count(), 0u);
            EXPECT_EQ(p.GetPtr(), nullptr);
            EXPECT_TRUE(p.IsValid());
        }
    }
}

TEST(Ptr, ResizeKeepsLeadingElementsAndResetsMode) {
    struct Case {
        int newSize;
        int kept;
    };
    for (Case t : {Case{3, 3}, Case{8, 5}, Case{0, 0}}) {
        SCOPED_TRACE(t.newSize);
        // Built with mode -1 so that the 0 expected below can only come from Resize.
        CZunPtr<int> p(5, -1);
        for (int i = 0; i < 5; ++i) p[i] = 10 + i;
        ASSERT_EQ(p.Resize(t.newSize), 1);
        EXPECT_EQ(p.Count(), std::uint64_t(t.newSize));
        EXPECT_EQ(p.Mode(), 0);
        for (int i = 0; i < t.kept; ++i) EXPECT_EQ(p[i], 10 + i);
    }
}

TEST(Ptr, FailedResizeLeavesArrayUnchanged) {
    // INT_MAX pages come to about 8 TiB; as many ints would be only 8 GiB, which a machine might
    // grant.
    for (int n : {INT_MAX, -1}) {
        SCOPED_TRACE(n);
        CZunPtr<Page> p(2, -1);
        std::memset(p.GetPtr(), 7, 2 * sizeof(Page));
        Page* before = p.GetPtr();
        EXPECT_EQ(p.Resize(n), 0);
        EXPECT_EQ(p.GetPtr(), before);
        EXPECT_EQ(p.Count(), 2u);
        EXPECT_EQ(p.Mode(), -1);
        EXPECT_EQ(p[1].bytes[4095], 7);
    }
}

TEST(PtrAE, IndexPastEndGrowsToDoubleOrIndexPlusOne) {
    struct Case {
        std::uint64_t n;
        int index;
        std::uint64_t grown;
    };
    // The larger of double and index + 1 wins: 4 at 20 gives max(8, 21) = 21, and 3 at 6 gives 7,
    // because doubling to 6 still leaves index 6 outside. Index 3 of 4 is inside, so the count
    // stays.
    for (Case t : {Case{4, 4, 8}, Case{4, 20, 21}, Case{4, 3, 4}, Case{0, 0, 1}, Case{3, 6, 7}}) {
        SCOPED_TRACE(testing::Message() << t.n << " at " << t.index);
        CZunPtrAE<int> p(t.n);
        // Filled through GetPtr, since p[i] is the growing operator under test.
        for (std::uint64_t i = 0; i < t.n; ++i) p.GetPtr()[i] = int(100 + i);
        p[t.index] = -5;
        EXPECT_EQ(p.Count(), t.grown);
        EXPECT_EQ(p.GetPtr()[t.index], -5);
        for (std::uint64_t i = 0; i < t.n; ++i) {
            if (int(i) == t.index) continue;
            EXPECT_EQ(p.GetPtr()[i], int(100 + i));
        }
    }
}

TEST(PtrAE, IndexThatCannotBeHadGivesDummyAndLeavesArray) {
    for (int index : {INT_MAX, -1}) {
        SCOPED_TRACE(index);
        CZunPtrAE<Page> p(2, -1);
        std::memset(p.GetPtr(), 1, 2 * sizeof(Page));
        Page* before = p.GetPtr();
        Page& dummy = p[index];
        // The dummy is a whole writable Page, and filling it must not reach the array.
        std::memset(&dummy, 9, sizeof(Page));
        EXPECT_EQ(p.Count(), 2u);
        EXPECT_EQ(p.GetPtr(), before);
        EXPECT_NE(&dummy, &p.GetPtr()[0]);
        EXPECT_NE(&dummy, &p.GetPtr()[1]);
        EXPECT_EQ(p.GetPtr()[1].bytes[0], 1);
    }
}

}  // namespace
