/*
 * Hands out raw records cut from malloc'd blocks and keeps returned ones on a free list for reuse.
 * The first allocation creates the pool state, an empty free list makes it grow by one block, and
 * the return of the last record in use frees everything, so the next allocation starts afresh. The
 * state hangs from one global pointer, which the helpers touch without locking because their
 * callers already hold the mutex.
 */
#include "text/StringPool.h"

#include <cstdlib>
#include <new>

#include "base/Locks.h"

namespace {

constexpr int kBlockSlots = 64;

struct FreeRecord {
    FreeRecord* next;
};

struct PoolState {
    void* blocks[kBlockSlots];
    FreeRecord* freeList;
    std::int64_t inUse;
    std::int64_t total;
    std::int64_t free;
};

PoolState* g_pPool = nullptr;

CZunRefMutex& PoolLock() {
    static CZunRefMutex* lock = CZunRefMutex::CreateShared();
    return *lock;
}

void ReleasePool() {
    for (void* block : g_pPool->blocks) std::free(block);
    std::free(g_pPool);
    g_pPool = nullptr;
}

// Fills the first empty block slot i with 2^i records chained onto the free list.
void Grow(std::size_t size) {
    for (int i = 0; i < kBlockSlots; ++i) {
        if (g_pPool->blocks[i]) continue;
        std::size_t count = std::size_t(1) << i;
        // Stops before count * size can wrap; the free list stays empty and the allocation returns
        // null.
        if (count > SIZE_MAX / size) return;
        char* block = static_cast<char*>(std::malloc(count * size));
        if (!block) return;
        g_pPool->blocks[i] = block;
        // Pushing from last to first makes the list hand records out in address order.
        for (std::size_t k = count; k-- > 0;) {
            FreeRecord* record = reinterpret_cast<FreeRecord*>(block + k * size);
            record->next = g_pPool->freeList;
            g_pPool->freeList = record;
        }
        g_pPool->total += std::int64_t(count);
        g_pPool->free += std::int64_t(count);
        return;
    }
}

}  // namespace

// Pass the same size while the pool lives: a recycled record is handed out without a size check.
void* AllocStringRecord(std::size_t size) {
    CZunRefMutexGuard guard(PoolLock());
    if (!g_pPool) {
        g_pPool = static_cast<PoolState*>(std::calloc(1, sizeof(PoolState)));
        if (!g_pPool) return nullptr;
    }
    if (!g_pPool->freeList) Grow(size);
    FreeRecord* record = g_pPool->freeList;
    if (!record) {
        // With nothing in use, no later free would come to release this state.
        if (g_pPool->inUse == 0) ReleasePool();
        return nullptr;
    }
    g_pPool->freeList = record->next;
    ++g_pPool->inUse;
    --g_pPool->free;
    return record;
}

void FreeStringRecord(void* record) {
    CZunRefMutexGuard guard(PoolLock());
    FreeRecord* item = static_cast<FreeRecord*>(record);
    item->next = g_pPool->freeList;
    g_pPool->freeList = item;
    ++g_pPool->free;
    if (--g_pPool->inUse == 0) ReleasePool();
}

CZunStringPoolStats GetStringPoolStats() {
    CZunRefMutexGuard guard(PoolLock());
    CZunStringPoolStats stats{g_pPool != nullptr, 0, 0, 0, 0};
    if (!g_pPool) return stats;
    stats.inUse = g_pPool->inUse;
    stats.total = g_pPool->total;
    stats.free = g_pPool->free;
    for (void* block : g_pPool->blocks) stats.blocks += block != nullptr;
    return stats;
}
