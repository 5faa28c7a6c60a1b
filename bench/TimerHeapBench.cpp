// The timer heap against std::priority_queue for the socket loop's mix: a
// standing population of periodic timers, where each step pops the earliest
// timer and re-arms it, and restarts one other timer (a cancel and a new
// schedule). The priority queue cannot cancel, so it does what timer code on
// it does: it leaves stale entries behind and skips them when they surface.
#include <benchmark/benchmark.h>
#include <cstdint>
#include <functional>
#include <queue>
#include <random>
#include <vector>
#include "base/TimerHeap.h"

namespace {

constexpr int kSteps = 1000;

// The same random choices for both sides.
struct Script {
    explicit Script(std::size_t timers) {
        std::mt19937 rng(99);
        for (std::size_t i = 0; i < timers; ++i) intervals.push_back(1000 + rng() % 50000);
        for (int s = 0; s < kSteps; ++s) restarts.push_back(rng() % timers);
    }
    std::vector<std::int64_t> intervals;
    std::vector<std::size_t> restarts;
};

CZunSocketTimer* AsTimer(std::size_t id) { return reinterpret_cast<CZunSocketTimer*>(id + 1); }
std::size_t IdOf(CZunSocketTimer* timer) { return reinterpret_cast<std::uintptr_t>(timer) - 1; }

void BM_TimerHeap(benchmark::State& state) {
    Script script(state.range(0));
    CZunTimerHeap heap;
    std::vector<CZunTimerHeap::Entry*> handles;
    for (std::size_t id = 0; id < script.intervals.size(); ++id)
        handles.push_back(heap.Insert(script.intervals[id], AsTimer(id)));
    for (auto _ : state) {
        for (int s = 0; s < kSteps; ++s) {
            CZunTimerHeap::Entry* top = heap.Top();
            std::int64_t now = top->m_Due;
            std::size_t id = IdOf(top->m_pTimer);
            heap.PopTop();
            handles[id] = heap.Insert(now + script.intervals[id], AsTimer(id));
            std::size_t other = script.restarts[s];
            heap.RemoveAt(handles[other]);
            handles[other] = heap.Insert(now + script.intervals[other], AsTimer(other));
        }
    }
    state.SetItemsProcessed(state.iterations() * kSteps);
}

struct Scheduled {
    std::int64_t m_Due;
    std::size_t m_Id;
    std::uint64_t m_Generation;
    bool operator>(const Scheduled& other) const { return m_Due > other.m_Due; }
};

void BM_PriorityQueue(benchmark::State& state) {
    Script script(state.range(0));
    std::priority_queue<Scheduled, std::vector<Scheduled>, std::greater<Scheduled>> queue;
    std::vector<std::uint64_t> generations(script.intervals.size(), 0);
    for (std::size_t id = 0; id < script.intervals.size(); ++id) queue.push({script.intervals[id], id, 0});
    for (auto _ : state) {
        for (int s = 0; s < kSteps; ++s) {
            while (queue.top().m_Generation != generations[queue.top().m_Id]) queue.pop();
            Scheduled top = queue.top();
            queue.pop();
            std::int64_t now = top.m_Due;
            queue.push({now + script.intervals[top.m_Id], top.m_Id, ++generations[top.m_Id]});
            std::size_t other = script.restarts[s];
            queue.push({now + script.intervals[other], other, ++generations[other]});
        }
    }
    state.SetItemsProcessed(state.iterations() * kSteps);
}

void Populations(benchmark::internal::Benchmark* b) {
    for (int n : {16, 256, 4096, 65536}) b->Arg(n);
}

BENCHMARK(BM_TimerHeap)->Apply(Populations);
BENCHMARK(BM_PriorityQueue)->Apply(Populations);

}  // namespace

BENCHMARK_MAIN();
