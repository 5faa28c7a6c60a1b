/*
 * Checks the sample history, a ring that holds the newest samples in blocks taken from a pool
 * shared between threads. A history starts with one sample, its starting value; AddSample appends
 * and, once the ring is full, replaces the oldest. GetCount counts the samples since the start or
 * restart, while GetSampleCount counts those still held. The last test drives a row of four
 * histories with rising periods.
 */
#include "shaper/ConnectionHistory.h"
#include <gtest/gtest.h>
#include <atomic>
#include <memory>
#include <thread>
#include <vector>

namespace {

using History = CZunConnectionInTimeCharacteristics;

// Reads from index 0, the oldest sample held, until GetSample fails at the first index past the
// newest.
std::vector<std::int64_t> Samples(const History& h) {
    std::vector<std::int64_t> out;
    std::int64_t v = 0;
    for (int k = 0; h.GetSample(k, &v); ++k) out.push_back(v);
    return out;
}

TEST(ConnectionHistory, NewHistoryHoldsItsStartingValue) {
    // The ring has one slot more than the size given, so 120 gives 121, and the starting value
    // takes the first of them.
    History h(120, 5, 60);
    EXPECT_EQ(h.GetSize(), 121);
    EXPECT_EQ(h.GetCount(), 1);
    EXPECT_EQ(h.GetStart(), 5);
    EXPECT_EQ(h.GetCounter(), 5);
    EXPECT_EQ(h.GetPeriod(), 60);
    EXPECT_EQ(Samples(h), std::vector<std::int64_t>{5});
    std::int64_t v = -1;
    EXPECT_FALSE(h.GetSample(1, &v));
    EXPECT_FALSE(h.GetSample(-1, &v));
    // A failed GetSample leaves the output as it was.
    EXPECT_EQ(v, -1);
}

TEST(ConnectionHistory, FullRingOverwritesTheOldestSample) {
    History h(120, 5, 1);
    for (int v = 1; v <= 120; ++v) h.AddSample(v);
    ASSERT_EQ(h.GetSampleCount(), 121);
    std::vector<std::int64_t> samples = Samples(h);
    EXPECT_EQ(samples.front(), 5);  // the ring is just full
    EXPECT_EQ(samples.back(), 120);

    h.AddSample(121);  // the 122nd sample replaces the construction sample
    EXPECT_EQ(h.GetCount(), 122);
    samples = Samples(h);
    ASSERT_EQ(samples.size(), 121u);
    // The ring now holds 1 to 121, so index k holds k + 1.
    for (int k = 0; k < 121; ++k) EXPECT_EQ(samples[k], k + 1) << k;
}

TEST(ConnectionHistory, RingWrapsManyTimesOldestFirst) {
    History h(2, 0, 1);  // three slots
    for (int v = 1; v <= 10; ++v) h.AddSample(v * 10);
    EXPECT_EQ(h.GetCount(), 11);
    // Eleven samples went through three slots: the starting 0 and 10 to 70 are gone.
    EXPECT_EQ(Samples(h), (std::vector<std::int64_t>{80, 90, 100}));
}

TEST(ConnectionHistory, RestartBeginsFromTheNewestSample) {
    struct Case {
        int added;  // samples after construction, 7 last
        std::vector<std::int64_t> after;
    };
    // From an unfilled ring and from one that has wrapped.
    const Case cases[] = {{1, {7, 8}}, {6, {7, 8}}};
    for (const Case& c : cases) {
        History h(3, 1, 1);
        // With 6 added, the ring of four slots receives 1, 101 to 105 and 7, so it has wrapped
        // when it restarts; with 1 added it holds just 1 and 7.
        for (int i = 1; i < c.added; ++i) h.AddSample(100 + i);
        h.AddSample(7);
        h.AddToCounter(50);
        // The newest sample, 7, becomes the start; the 9 is used only when there is no sample, as
        // the next test shows.
        h.Restart(9);
        EXPECT_EQ(h.GetStart(), 7) << c.added;
        EXPECT_EQ(h.GetCount(), 1) << c.added;
        EXPECT_EQ(h.GetCounter(), 51) << c.added;  // the counter runs on
        h.AddSample(8);
        EXPECT_EQ(Samples(h), c.after) << c.added;
    }
}

TEST(ConnectionHistory, NegativeSizeStoresNothing) {
    // Size -1 gives zero slots, so even the starting value is not stored.
    History h(-1, 4, 1);
    EXPECT_EQ(h.GetSize(), 0);
    EXPECT_EQ(h.GetCount(), 0);
    EXPECT_EQ(h.GetBlockCount(), 0);
    h.AddSample(3);
    EXPECT_EQ(h.GetCount(), 0);
    EXPECT_EQ(h.GetSampleCount(), 0);
    // Without samples a restart starts from the given value.
    h.Restart(9);
    EXPECT_EQ(h.GetStart(), 9);
    EXPECT_EQ(h.GetCounter(), 9);
    EXPECT_EQ(h.GetCount(), 0);
}

TEST(ConnectionHistory, BlocksAreTakenAsSamplesArrive) {
    History h(183, 0, 86400);  // 184 slots in 23 blocks
    EXPECT_EQ(h.GetBlockCount(), 1);
    // With the starting value this makes 176 samples, which fill 22 blocks of 8; the next sample
    // needs the 23rd.
    for (int k = 1; k < 176; ++k) h.AddSample(k);
    EXPECT_EQ(h.GetBlockCount(), 22);
    h.AddSample(176);  // the 177th sample
    EXPECT_EQ(h.GetBlockCount(), 23);
    for (int k = 177; k < 500; ++k) h.AddSample(k);
    EXPECT_EQ(h.GetBlockCount(), 23);
    h.Restart(0);
    EXPECT_EQ(h.GetBlockCount(), 23);  // kept for the new series
}

TEST(ConnectionHistory, BlocksGoBackToTheSharedPool) {
    // No pool may exist before the test, or the same check at the end would prove nothing.
    ASSERT_EQ(History::BlockPool::Current(), nullptr);
    std::atomic<bool> ok{true};
    auto work = [&ok] {
        for (int round = 0; round < 200; ++round) {
            std::vector<std::unique_ptr<History>> held;
            // Each history gets 41 samples and so needs six blocks; four are filled in turn, so
            // that their blocks are taken alternately while the other thread does the same.
            for (int i = 0; i < 4; ++i) held.emplace_back(new History(40, round, 1));
            for (int v = 1; v <= 40; ++v)
                for (auto& h : held) h->AddSample(round + v);
            for (auto& h : held) {
                std::vector<std::int64_t> s = Samples(*h);
                // The threads only clear a shared flag; the expectation is made after both have
                // joined.
                if (s.size() != 41u || s.back() != round + 40) ok = false;
            }
        }
    };
    std::thread a(work), b(work);
    a.join();
    b.join();
    EXPECT_TRUE(ok);
    EXPECT_EQ(History::BlockPool::Current(), nullptr);  // every block returned
}

// Each history gets a sample when the one before it has completed a period: after 3600 calls the
// counts are 1 + 3600, 1 + 60, 1 + 1 and still 1.
TEST(ConnectionHistory, RowSamplesEachPeriodWhenTheOneBelowCompletes) {
    struct Case {
        int calls;
        int counts[4];
    };
    const Case cases[] = {
        {1, {2, 1, 1, 1}},           {59, {60, 1, 1, 1}},           {60, {61, 2, 1, 1}},
        {3599, {3600, 60, 1, 1}},    {3600, {3601, 61, 2, 1}},      {86400, {86401, 1441, 25, 2}},
    };
    for (const Case& c : cases) {
        History h0(120, 0, 1), h1(120, 0, 60), h2(120, 0, 3600), h3(183, 0, 86400);
        History* const row[4] = {&h0, &h1, &h2, &h3};
        for (int i = 1; i <= c.calls; ++i) SampleHistoryRow(row, 2 * i);
        for (int i = 0; i < 4; ++i) EXPECT_EQ(row[i]->GetCount(), c.counts[i]) << c.calls << " history " << i;
        std::int64_t newest = 0;
        ASSERT_TRUE(h1.GetSample(h1.GetSampleCount() - 1, &newest));
        // After 3599 calls the last full minute was call 3540, so the newest sample is 7080.
        EXPECT_EQ(newest, 2 * 60 * (c.calls / 60)) << c.calls;  // the value as it was at the last minute
    }
}

}  // namespace
