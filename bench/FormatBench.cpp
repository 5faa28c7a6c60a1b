// The tools' hottest line, formatted by the library and by snprintf side by
// side. Counts the heap allocations per call as well.
#include <benchmark/benchmark.h>

#include <atomic>
#include <cstdarg>
#include <cstddef>
#include <cstdio>

#include "text/Format.h"
#include "text/ZunString.h"

namespace {
std::atomic<long> g_Mallocs{0};
}

// Counts every malloc of the process; the C library's own does the work.
extern "C" void* __libc_malloc(std::size_t size);
extern "C" void* malloc(std::size_t size) {
    g_Mallocs.fetch_add(1, std::memory_order_relaxed);
    return __libc_malloc(size);
}

namespace {

constexpr const char* kPayload = "Data #17";
constexpr unsigned kAddress = 0xC0A80001;

void Format(CZunString& out, const char* fmt, ...) {
    va_list args;
    va_start(args, fmt);
    FormatV(out, fmt, args);
    va_end(args);
}

void BM_FormatV(benchmark::State& state) {
    CZunString keep("keeps the string pool alive, as a running tool does");
    CZunString line;
    int n = 0;
    long before = g_Mallocs.load();
    for (auto _ : state) {
        Format(line, "Recv#%d: from %I:%d: %s\n", ++n, kAddress, 5000, kPayload);
        benchmark::DoNotOptimize(line.GetBuffer());
    }
    state.counters["mallocs/call"] =
        benchmark::Counter(double(g_Mallocs.load() - before) / double(state.iterations()));
}
BENCHMARK(BM_FormatV);

void BM_Snprintf(benchmark::State& state) {
    char line[256];
    int n = 0;
    long before = g_Mallocs.load();
    for (auto _ : state) {
        std::snprintf(line, sizeof line, "Recv#%d: from %d.%d.%d.%d:%d: %s\n", ++n, int(kAddress >> 24),
                      int((kAddress >> 16) & 0xFF), int((kAddress >> 8) & 0xFF), int(kAddress & 0xFF), 5000,
                      kPayload);
        benchmark::DoNotOptimize(line);
    }
    state.counters["mallocs/call"] =
        benchmark::Counter(double(g_Mallocs.load() - before) / double(state.iterations()));
}
BENCHMARK(BM_Snprintf);

}  // namespace

BENCHMARK_MAIN();
