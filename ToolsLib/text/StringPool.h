// The process-wide pool of string records. Records are handed out from blocks
// of 1, 2, 4, ... records and recycled through a free list; the whole pool is
// released when no record is in use any more.
#pragma once
#include <cstddef>
#include <cstdint>

// Storage for one record of `size` bytes, or null when none can be had. Every
// call must ask for the same size.
void* AllocStringRecord(std::size_t size);
void FreeStringRecord(void* record);

struct CZunStringPoolStats {
    bool exists;  // false once released, until the next allocation
    std::int64_t inUse;
    std::int64_t total;
    std::int64_t free;
    int blocks;
};
CZunStringPoolStats GetStringPoolStats();
