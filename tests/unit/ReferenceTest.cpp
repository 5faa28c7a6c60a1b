/*
 * Checks that a reference-counted object starts at one reference, ends exactly when the last is
 * released, and counts correctly across threads.
 */
#include "base/Reference.h"

#include <gtest/gtest.h>

#include <thread>
#include <vector>

namespace {

class Counted : public CZunReference {
public:
    explicit Counted(bool* destroyed) : m_pDestroyed(destroyed) {}

private:
    // Private, so a test cannot delete the object directly; the flag lives outside the object and
    // can be read after its end.
    ~Counted() override { *m_pDestroyed = true; }
    bool* m_pDestroyed;
};

TEST(Reference, AddRefOnFreshObjectReturnsTwo) {
    bool destroyed = false;
    Counted* c = new Counted(&destroyed);
    EXPECT_EQ(c->AddRef(), 2);
    EXPECT_EQ(c->Release(), 1);
    EXPECT_FALSE(destroyed);
    EXPECT_EQ(c->Release(), 0);
    EXPECT_TRUE(destroyed);
}

TEST(Reference, ReleaseToZeroDestroysOnce) {
    bool destroyed = false;
    Counted* c = new Counted(&destroyed);
    EXPECT_EQ(c->Release(), 0);
    EXPECT_TRUE(destroyed);
}

TEST(Reference, CountsStayExactUnderConcurrentUse) {
    bool destroyed = false;
    Counted* c = new Counted(&destroyed);
    std::vector<std::thread> threads;
    for (int t = 0; t < 4; ++t) {
        // The creator's reference is held throughout, so these balanced pairs cannot reach zero; a
        // lost update would show as a wrong final count or an early end.
        threads.emplace_back([c] {
            for (int i = 0; i < 100000; ++i) {
                c->AddRef();
                c->Release();
            }
        });
    }
    for (std::thread& t : threads) t.join();
    EXPECT_FALSE(destroyed);
    EXPECT_EQ(c->RefCount(), 1);
    c->Release();
    EXPECT_TRUE(destroyed);
}

}  // namespace
