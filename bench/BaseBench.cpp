// The foundation's hot paths side by side with the standard library's
// nearest equivalent: time stamps, the recursive lock, list insertion and
// removal, and reference-slot swaps.
#include <benchmark/benchmark.h>

#include <chrono>
#include <list>
#include <mutex>

#include "base/DList.h"
#include "base/Win32Lock.h"
#include "base/AssignRef.h"
#include "base/Reference.h"
#include "base/TscClock.h"

namespace {

// The clock is fetched before the loop, so its set-up is not timed. DoNotOptimize keeps the unused
// reading from being removed.
void TscElapsedMicros(benchmark::State& state) {
    CZunTscClock& clock = GetTscClock();
    for (auto _ : state) benchmark::DoNotOptimize(clock.ElapsedMicros());
}
BENCHMARK(TscElapsedMicros);

void SteadyClockMicros(benchmark::State& state) {
    for (auto _ : state) {
        auto now = std::chrono::steady_clock::now().time_since_epoch();
        benchmark::DoNotOptimize(std::chrono::duration_cast<std::chrono::microseconds>(now).count());
    }
}
BENCHMARK(SteadyClockMicros);

// One thread takes and releases the lock, so this measures the uncontended cost.
void Win32LockTakeRelease(benchmark::State& state) {
    CZunWin32Lock lock;
    for (auto _ : state) {
        lock.Lock();
        lock.UnLock();
    }
}
BENCHMARK(Win32LockTakeRelease);

void StdRecursiveMutexTakeRelease(benchmark::State& state) {
    std::recursive_mutex mutex;
    for (auto _ : state) {
        mutex.lock();
        mutex.unlock();
    }
}
BENCHMARK(StdRecursiveMutexTakeRelease);

struct Item : CZunDLink {
    int value = 0;
};

// One iteration is 64 insertions and 64 removals. The list links the items themselves, and
// draining it each time leaves them free to be added again.
void DListAddRemove(benchmark::State& state) {
    Item items[64];
    CZunDList<Item> list;
    for (auto _ : state) {
        for (Item& i : items) list.AddAtEnd(&i);
        while (Item* i = list.RemoveFirst()) benchmark::DoNotOptimize(i);
    }
}
BENCHMARK(DListAddRemove);

// Same 64 insertions and removals, but std::list allocates a node for each push and frees it on
// each pop, and that cost is part of the figure.
void StdListAddRemove(benchmark::State& state) {
    std::list<int> list;
    for (auto _ : state) {
        for (int i = 0; i < 64; ++i) list.push_back(i);
        while (!list.empty()) {
            benchmark::DoNotOptimize(list.front());
            list.pop_front();
        }
    }
}
BENCHMARK(StdListAddRemove);

class Record : public CZunReference {};

// One iteration is two swaps. The creation references of a and b are held until after the loop, so
// swapping the slot does not destroy either record inside the timing.
void AssignRefSwap(benchmark::State& state) {
    Record* a = new Record;
    Record* b = new Record;
    Record* slot = nullptr;
    for (auto _ : state) {
        AssignRef(slot, a);
        AssignRef(slot, b);
    }
    // Empties the slot before the creation references go, so it never points at a destroyed
    // record.
    AssignRef(slot, nullptr);
    a->Release();
    b->Release();
}
BENCHMARK(AssignRefSwap);

}  // namespace

BENCHMARK_MAIN();
