// Node pools: nodes come from blocks of 1, 2, 4, ... nodes and are recycled
// through a free list, so a structure that grows to N nodes makes about
// log2 N heap allocations. A pool's memory goes back to the heap only when
// the pool dies, which happens when its last use (an attached owner or a
// node handed out) is dropped.
#pragma once
#include <cstddef>
#include <cstdint>
#include <new>
#include <utility>
#include "base/RefMutex.h"

template <class Node>
class CZunNodePool {
public:
    static constexpr int kBlockSlots = 64;

    // Null when there is no memory for the pool record.
    static CZunNodePool* Create() { return new (std::nothrow) CZunNodePool; }

    CZunNodePool(const CZunNodePool&) = delete;
    CZunNodePool& operator=(const CZunNodePool&) = delete;

    // An owner (a table) counts as one use while it is attached.
    void Attach() { ++m_Uses; }
    // Drops one use; the last one frees the pool and clears `slot`.
    static void Detach(CZunNodePool*& slot) {
        if (--slot->m_Uses == 0) Destroy(slot);
    }

    // Adds blocks until the pool owns at least n nodes; false when the block
    // slots run out or a block cannot be allocated.
    bool Reserve(std::uint64_t n) {
        while (m_Total < n)
            if (!AddBlock()) return false;
        return true;
    }

    // A node built from `args`, or null when none can be had; a pool left
    // without any use then frees itself and clears `slot`.
    template <class... A>
    static Node* New(CZunNodePool*& slot, A&&... args) {
        CZunNodePool* pool = slot;
        if (!pool->m_pFree && !pool->AddBlock()) {
            if (pool->m_Uses == 0) Destroy(slot);
            return nullptr;
        }
        Slot* s = pool->m_pFree;
        pool->m_pFree = s->m_pNextFree;
        --pool->m_FreeCount;
        ++pool->m_Uses;
        return new (s->m_Bytes) Node{std::forward<A>(args)...};
    }

    // Destroys the node and puts it on the free list; the last use frees the
    // pool and clears `slot`.
    static void Delete(CZunNodePool*& slot, Node* node) {
        CZunNodePool* pool = slot;
        node->~Node();
        Slot* s = reinterpret_cast<Slot*>(node);
        s->m_pNextFree = pool->m_pFree;
        pool->m_pFree = s;
        ++pool->m_FreeCount;
        if (--pool->m_Uses == 0) Destroy(slot);
    }

    std::uint64_t Total() const { return m_Total; }
    std::uint64_t FreeCount() const { return m_FreeCount; }
    std::uint64_t Uses() const { return m_Uses; }
    int BlockCount() const {
        int n = 0;
        while (n < kBlockSlots && m_Blocks[n]) ++n;
        return n;
    }

    // The node type's process-wide mutex, created on first need and never
    // deleted.
    static CZunRefMutex& Mutex() {
        static CZunRefMutex* const mutex = CZunRefMutex::CreateShared();
        return *mutex;
    }

private:
    union Slot {
        Slot* m_pNextFree;
        alignas(Node) unsigned char m_Bytes[sizeof(Node)];
    };

    CZunNodePool() = default;
    ~CZunNodePool() {
        for (Slot* block : m_Blocks) delete[] block;
    }

    static void Destroy(CZunNodePool*& slot) {
        delete slot;
        slot = nullptr;
    }

    // Block i holds 2^i nodes, threaded in array order onto the free list.
    bool AddBlock() {
        int i = BlockCount();
        if (i == kBlockSlots) return false;
        std::uint64_t count = std::uint64_t(1) << i;
        if (count > SIZE_MAX / sizeof(Slot)) return false;
        Slot* block = new (std::nothrow) Slot[count];
        if (!block) return false;
        for (std::uint64_t j = 0; j + 1 < count; ++j) block[j].m_pNextFree = &block[j + 1];
        block[count - 1].m_pNextFree = m_pFree;
        m_pFree = block;
        m_Blocks[i] = block;
        m_Total += count;
        m_FreeCount += count;
        return true;
    }

    Slot* m_Blocks[kBlockSlots] = {};
    Slot* m_pFree = nullptr;
    std::uint64_t m_Uses = 0;
    std::uint64_t m_Total = 0;
    std::uint64_t m_FreeCount = 0;
};

// One process-wide pool per node type, created on first need. With a lock
// mode of 0 or above every operation runs under the node type's mutex, so
// threads may share the pool; below 0 the callers serialise every use under
// a lock of their own.
template <class Node, int LockMode>
class CZunSharedNodePool {
    using Pool = CZunNodePool<Node>;

public:
    // A node built from `args`, or null when none can be had.
    template <class... A>
    static Node* New(A&&... args) {
        Guard guard;
        if (!s_pPool) s_pPool = Pool::Create();
        return s_pPool ? Pool::New(s_pPool, std::forward<A>(args)...) : nullptr;
    }

    static void Delete(Node* node) {
        Guard guard;
        Pool::Delete(s_pPool, node);
    }

    // The current pool, or null while no node is handed out.
    static const Pool* Current() { return s_pPool; }

private:
    struct Guard {
        Guard() {
            if constexpr (LockMode >= 0) Pool::Mutex().Lock();
        }
        ~Guard() {
            if constexpr (LockMode >= 0) Pool::Mutex().Unlock();
        }
        Guard(const Guard&) = delete;
        Guard& operator=(const Guard&) = delete;
    };

    static inline Pool* s_pPool = nullptr;
};
