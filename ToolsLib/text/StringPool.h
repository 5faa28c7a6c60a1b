// The process-wide pool of string records: a shared node pool, so records
// come from blocks of 1, 2, 4, ... records, are recycled through its free
// list, and the whole pool is released when no record is in use any more.
#pragma once
#include "base/NodePool.h"
#include "text/StringImp.h"

// Raw storage for one record; the record's own new-expression builds it there.
struct CZunStringRecord {
    alignas(CZunString::CZunStringImp) unsigned char m_Bytes[sizeof(CZunString::CZunStringImp)];
};

// Threads share strings, so every use of the pool takes its mutex.
using CZunStringPool = CZunSharedNodePool<CZunStringRecord, 0>;
