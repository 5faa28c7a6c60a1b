// The limiter's data-path calls against the lock they run under, and one
// shaper cycle for a growing number of connections under one node.
#include <benchmark/benchmark.h>
#include <memory>
#include <vector>
#include "base/Win32Lock.h"
#include "shaper/ShaperTree.h"

namespace {

struct Shaped {
    Shaped() : root(new CZunTcpShaper("send", 1, -1)), node(new CZunTcpShaper("n", 1, 102400)) {
        tree.AddRoot(root);
        root->AddChild(node);
    }
    CZunShaperTree tree;
    CZunTcpShaper* root;
    CZunTcpShaper* node;
};

// Baseline: taking and releasing the socket lock alone.
void BM_LockOnly(benchmark::State& state) {
    for (auto _ : state) {
        CZunLockGuard guard(GlobalSocketLock());
        benchmark::ClobberMemory();
    }
}
BENCHMARK(BM_LockOnly);

// A send's limiter work: ask, then account, under the lock.
void BM_GetAllowedConsume(benchmark::State& state) {
    Shaped shaped;
    CZunTcpLLShaper limiter(nullptr);
    limiter.Attach(shaped.node);
    int step = 0;
    for (auto _ : state) {
        CZunLockGuard guard(GlobalSocketLock());
        int n = limiter.GetAllowed(1000);
        limiter.Consume(n ? 1 : 0);
        benchmark::DoNotOptimize(n);
        if (++step == 10000) {  // a new budget now and then, as the cycles give
            shaped.tree.Cycle();
            step = 0;
        }
    }
}
BENCHMARK(BM_GetAllowedConsume);

void BM_Cycle(benchmark::State& state) {
    Shaped shaped;
    std::vector<std::unique_ptr<CZunTcpLLShaper>> limiters;
    for (int i = 0; i < state.range(0); ++i) {
        limiters.emplace_back(new CZunTcpLLShaper(nullptr));
        limiters.back()->SetWeight(1 + i % 3);
        limiters.back()->Attach(shaped.node);
    }
    for (auto _ : state) {
        for (int i = 0; i < state.range(0); ++i) limiters[i]->Consume(i % 4 == 0 ? 0 : 100 * (i % 7));
        shaped.tree.Cycle();
    }
    state.SetItemsProcessed(state.iterations() * state.range(0));
}
BENCHMARK(BM_Cycle)->Arg(1)->Arg(16)->Arg(256)->Arg(1000);

}  // namespace

BENCHMARK_MAIN();
