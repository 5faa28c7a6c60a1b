// The pooled hash table against std::unordered_map with pointer keys, the
// socket registry's kind of key: filling from empty, finding every key, and
// removing and re-adding every key of a full table. Filling from empty also
// measures how the allocator returns large blocks to the system; run with
// GLIBC_TUNABLES=glibc.malloc.trim_threshold=1073741824:glibc.malloc.mmap_threshold=1073741824
// to keep freed memory in the process and compare the containers alone.
#include <benchmark/benchmark.h>
#include <memory>
#include <unordered_map>
#include <vector>
#include "base/UnivHash.h"

namespace {

struct Object {
    char m_Bytes[48];
};

// Keys are addresses of separately allocated objects, as sockets are.
class Keys {
public:
    explicit Keys(std::size_t n) {
        for (std::size_t i = 0; i < n; ++i) m_Objects.push_back(std::make_unique<Object>());
        for (auto& object : m_Objects) m_Keys.push_back(object.get());
    }
    const std::vector<Object*>& Get() const { return m_Keys; }

private:
    std::vector<std::unique_ptr<Object>> m_Objects;
    std::vector<Object*> m_Keys;
};

using Table = CZunUnivHash_New<Object*, int>;
using Map = std::unordered_map<Object*, int>;

void Fill(Table& table, const std::vector<Object*>& keys) {
    for (Object* key : keys) table.Add(key, 1);
}
void Fill(Map& map, const std::vector<Object*>& keys) {
    for (Object* key : keys) map.emplace(key, 1);
}

// The table starts at the registry's size, 64; the map starts empty.
std::unique_ptr<Table> NewTable() { return std::make_unique<Table>(64); }
std::unique_ptr<Map> NewMap() { return std::make_unique<Map>(); }

template <class C, std::unique_ptr<C> (*Make)()>
void BM_Insert(benchmark::State& state) {
    Keys keys(state.range(0));
    for (auto _ : state) {
        auto container = Make();
        Fill(*container, keys.Get());
        benchmark::DoNotOptimize(container.get());
    }
    state.SetItemsProcessed(state.iterations() * state.range(0));
}

int Lookup(const Table& table, Object* key) {
    int value = 0;
    table.Find(key, &value);
    return value;
}
int Lookup(const Map& map, Object* key) { return map.find(key)->second; }

template <class C, std::unique_ptr<C> (*Make)()>
void BM_Find(benchmark::State& state) {
    Keys keys(state.range(0));
    auto container = Make();
    Fill(*container, keys.Get());
    for (auto _ : state) {
        int sum = 0;
        for (Object* key : keys.Get()) sum += Lookup(*container, key);
        benchmark::DoNotOptimize(sum);
    }
    state.SetItemsProcessed(state.iterations() * state.range(0));
}

void RemoveAdd(Table& table, Object* key) {
    table.Remove(key);
    table.Add(key, 2);
}
void RemoveAdd(Map& map, Object* key) {
    map.erase(key);
    map.emplace(key, 2);
}

template <class C, std::unique_ptr<C> (*Make)()>
void BM_RemoveAdd(benchmark::State& state) {
    Keys keys(state.range(0));
    auto container = Make();
    Fill(*container, keys.Get());
    for (auto _ : state) {
        for (Object* key : keys.Get()) RemoveAdd(*container, key);
        benchmark::DoNotOptimize(container.get());
    }
    state.SetItemsProcessed(state.iterations() * state.range(0));
}

void Sizes(benchmark::internal::Benchmark* b) {
    for (int n : {64, 1000, 10000, 100000}) b->Arg(n);
}

BENCHMARK_TEMPLATE(BM_Insert, Table, NewTable)->Apply(Sizes);
BENCHMARK_TEMPLATE(BM_Insert, Map, NewMap)->Apply(Sizes);
BENCHMARK_TEMPLATE(BM_Find, Table, NewTable)->Apply(Sizes);
BENCHMARK_TEMPLATE(BM_Find, Map, NewMap)->Apply(Sizes);
BENCHMARK_TEMPLATE(BM_RemoveAdd, Table, NewTable)->Apply(Sizes);
BENCHMARK_TEMPLATE(BM_RemoveAdd, Map, NewMap)->Apply(Sizes);

}  // namespace

BENCHMARK_MAIN();
