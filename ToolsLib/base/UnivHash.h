// The library's chained hash table. Its nodes come from a pool owned by the
// table, so entries cost no heap allocation after the preallocation, and
// growth relinks the existing nodes into a larger bucket array. Iterators
// register with the table, so entries may be removed while it is walked.
#pragma once
#include <algorithm>
#include <cstdint>
#include "base/DList.h"
#include "base/NodePool.h"
#include "base/Ptr.h"

// Key hashes: pointers fold their two halves and ints are their own hash.
// Other key types bring a ZunKeyHash of their own, found beside the type.
template <class T>
std::uint32_t ZunKeyHash(T* key) {
    std::uint64_t bits = reinterpret_cast<std::uintptr_t>(key);
    return std::uint32_t(bits >> 32) ^ std::uint32_t(bits);
}
inline std::uint32_t ZunKeyHash(int key) { return std::uint32_t(key); }

template <class K, class V>
class CZunUnivHash_New {
public:
    struct Node {
        Node(const K& key, const V& value) : m_Key(key), m_Value(value) {}
        Node* m_pNext = nullptr;
        K m_Key;
        V m_Value;
    };
    using Pool = CZunNodePool<Node>;
    class Iterator;
    class Cursor;

    enum EAddMode {
        eAddNew = 0,     // store only when the key is absent
        eOverwrite = 1,  // or overwrite the value of the entry in place
        eReplace = 2,    // or replace the entry's node by a new one
    };
    enum EResult { eStored = 0, eExists = 1, eFailed = 2 };
    enum EStatus { eNoBuckets = -1, eReady = 0, eOutOfMemory = 1, eDestroyed = 2 };

    static constexpr std::uint64_t kMaxTableSize = (std::uint64_t(1) << 60) - 1;

    // A table for n entries with n + n/10 buckets; below 2 it starts without
    // buckets and gets them with the first Add. Without a parent it makes its
    // own pool holding at least n nodes; with one it shares the parent's.
    explicit CZunUnivHash_New(std::uint64_t n, CZunUnivHash_New* parent = nullptr) {
        if (n >= 2) {
            m_n = n;
            m_TableSize = n >= kMaxTableSize ? kMaxTableSize : std::min(n + n / 10, kMaxTableSize);
            m_Table = new (std::nothrow) Node*[m_TableSize]();
            m_Status = m_Table ? eReady : eOutOfMemory;
        }
        m_pPool = parent ? parent->m_pPool : nullptr;
        if (!m_pPool) m_pPool = Pool::Create();
        if (!m_pPool) {
            m_Status = eOutOfMemory;
            return;
        }
        m_pPool->Attach();
        if (!parent && !m_pPool->Reserve(n)) m_Status = eOutOfMemory;
    }

    CZunUnivHash_New(const CZunUnivHash_New&) = delete;
    CZunUnivHash_New& operator=(const CZunUnivHash_New&) = delete;

    virtual std::uint32_t Hash(const K& key) const { return ZunKeyHash(key); }

    // Exchanges the contents, pools and registered iterators of two tables.
    virtual void Swap(CZunUnivHash_New& other) {
        std::swap(m_n, other.m_n);
        std::swap(m_TableSize, other.m_TableSize);
        std::swap(m_Count, other.m_Count);
        std::swap(m_Table, other.m_Table);
        std::swap(m_pPool, other.m_pPool);
        std::swap(m_Status, other.m_Status);
        CZunDList<Iterator> mine;
        MoveIterators(m_Iterators, mine, &other);
        MoveIterators(other.m_Iterators, m_Iterators, this);
        MoveIterators(mine, other.m_Iterators, &other);
    }

    // A new table of this dynamic type for n entries sharing parent's pool;
    // null when there is no memory for it.
    virtual CZunUnivHash_New* CreateLike(std::uint64_t n, CZunUnivHash_New* parent) const {
        return new (std::nothrow) CZunUnivHash_New(n, parent);
    }

    virtual ~CZunUnivHash_New() {
        while (Iterator* it = m_Iterators.GetFirst()) it->Detach();
        for (std::uint64_t b = 0; m_Count && b < m_TableSize; ++b) {
            while (Node* node = m_Table[b]) {
                m_Table[b] = node->m_pNext;
                --m_Count;
                ReleaseNode(node);
            }
        }
        delete[] m_Table;
        if (m_pPool) Pool::Detach(m_pPool);
        m_Status = eDestroyed;
    }

    // Stores the entry as `mode` says. `spare`, a node of this table's pool
    // (NewNode), is used with the key and value it carries when its key is
    // `key`, and goes back to the pool otherwise: the table always takes it
    // over. Returns eStored, eExists (mode eAddNew, key present: nothing
    // changed) or eFailed (no node or no memory to grow: table unchanged).
    int Add(const K& key, const V& value, EAddMode mode = eAddNew, Node* spare = nullptr) {
        if (m_Status > eReady) {
            ReleaseNode(spare);
            return eFailed;
        }
        if (spare && !(spare->m_Key == key)) {
            ReleaseNode(spare);
            spare = nullptr;
        }
        if (m_Status == eReady) {
            Node** link = FindLink(key, true);
            if (*link) return Update(link, key, value, mode, spare);
        }
        if (m_Count < m_n) return Insert(key, value, spare);
        return Grow(key, value, mode, spare);
    }

    // 0 and the value (when asked for) when the key is present; 1 otherwise.
    int Find(const K& key, V* value = nullptr) const {
        const Node* node = FindNode(key);
        if (node && value) *value = node->m_Value;
        return node ? 0 : 1;
    }

    // The value stored for the key, to change in place; null when absent.
    V* FindValue(const K& key) {
        Node* node = FindNode(key);
        return node ? &node->m_Value : nullptr;
    }

    // 0 and the value (when asked for) when the key was present and its
    // entry is gone; 1 otherwise. Iterators standing on the entry move on to
    // the next one, or are detached when there is none.
    int Remove(const K& key, V* value = nullptr) {
        if (m_Status != eReady) return 1;
        Node** link = FindLink(key, false);
        Node* node = *link;
        if (!node) return 1;
        for (Iterator *it = m_Iterators.GetFirst(), *next; it; it = next) {
            next = m_Iterators.GetNext(it);
            if (it->m_pNode != node) continue;
            if (StepForward(*it))
                it->m_bAdvanced = true;
            else
                it->Detach();
        }
        if (value) *value = node->m_Value;
        *link = node->m_pNext;
        --m_Count;
        ReleaseNode(node);
        return 0;
    }

    // A node of this table's pool carrying key and value, to hand to Add as
    // its spare; null when none can be had.
    Node* NewNode(const K& key, const V& value) { return m_pPool ? Pool::New(m_pPool, key, value) : nullptr; }

    // Plain walk in table order: buckets from 0, each chain from its head
    // (the most recently inserted entry of a bucket first). The table must
    // not change during the walk; use an Iterator for that.
    Cursor begin() const { return Cursor(this, 0); }
    Cursor end() const { return Cursor(); }

    std::uint64_t Count() const { return m_Count; }
    std::uint64_t Capacity() const { return m_n; }
    std::uint64_t TableSize() const { return m_TableSize; }
    int Status() const { return m_Status; }
    const Pool* GetPool() const { return m_pPool; }

private:
    std::uint64_t BucketOf(const K& key) const { return Hash(key) % m_TableSize; }

    Node* FindNode(const K& key) const {
        if (m_Status != eReady) return nullptr;
        Node* node = m_Table[BucketOf(key)];
        while (node && !(node->m_Key == key)) node = node->m_pNext;
        return node;
    }

    // The link that points at key's node, or at the end of its chain. With
    // checkChain and g_bThrowOnAllocError set, a chain longer than the table
    // or a node linked to itself is reported as corruption.
    Node** FindLink(const K& key, bool checkChain) {
        std::uint64_t steps = 0;
        Node** link = &m_Table[BucketOf(key)];
        for (Node* node; (node = *link) && !(node->m_Key == key); link = &node->m_pNext) {
            if (checkChain && g_bThrowOnAllocError && (node->m_pNext == node || ++steps > m_Count + 1))
                throw kMemoryAllocationError;
        }
        return link;
    }

    int Update(Node** link, const K& key, const V& value, EAddMode mode, Node* spare) {
        if (mode == eAddNew) {
            ReleaseNode(spare);
            return eExists;
        }
        if (!spare && mode == eOverwrite) {
            (*link)->m_Value = value;
            return eStored;
        }
        Node* fresh = spare ? spare : NewNode(key, value);
        if (!fresh) return eFailed;
        Node* old = *link;
        fresh->m_pNext = old->m_pNext;
        *link = fresh;
        for (Iterator* it = m_Iterators.GetFirst(); it; it = m_Iterators.GetNext(it))
            if (it->m_pNode == old) it->m_pNode = fresh;
        ReleaseNode(old);
        return eStored;
    }

    int Insert(const K& key, const V& value, Node* spare) {
        Node* node = spare ? spare : NewNode(key, value);
        if (!node) return eFailed;
        LinkAtHead(node);
        return eStored;
    }

    void LinkAtHead(Node* node) {
        Node*& head = m_Table[BucketOf(node->m_Key)];
        node->m_pNext = head;
        head = node;
        ++m_Count;
    }

    // Relinks every node into a table of twice the capacity, stores the new
    // entry there and takes that table's contents. Walks in progress end:
    // their iterators go with the old bucket array and are detached.
    int Grow(const K& key, const V& value, EAddMode mode, Node* spare) {
        CZunUnivHash_New* bigger = CreateLike(m_n < 2 ? 2 : 2 * m_n, this);
        if (!bigger || bigger->m_Status > eReady) {
            delete bigger;
            ReleaseNode(spare);
            return eFailed;
        }
        for (std::uint64_t b = 0; b < m_TableSize; ++b) {
            for (Node *node = m_Table[b], *next; node; node = next) {
                next = node->m_pNext;
                bigger->LinkAtHead(node);
            }
            m_Table[b] = nullptr;
        }
        m_Count = 0;
        int result = bigger->Add(key, value, mode, spare);
        Swap(*bigger);
        delete bigger;
        return result;
    }

    void ReleaseNode(Node* node) {
        if (node) Pool::Delete(m_pPool, node);
    }

    // Puts it on the first node at or after `bucket`; false when there is none.
    bool Seek(Iterator& it, std::uint64_t bucket) const {
        for (; bucket < m_TableSize; ++bucket) {
            if (m_Table[bucket]) {
                it.m_pNode = m_Table[bucket];
                it.m_Bucket = bucket;
                return true;
            }
        }
        return false;
    }

    bool StepForward(Iterator& it) const {
        if (Node* next = it.m_pNode->m_pNext) {
            it.m_pNode = next;
            return true;
        }
        return Seek(it, it.m_Bucket + 1);
    }

    static void MoveIterators(CZunDList<Iterator>& from, CZunDList<Iterator>& to, CZunUnivHash_New* owner) {
        while (Iterator* it = from.RemoveFirst()) {
            to.AddAtEnd(it);
            it->m_pOwner = owner;
        }
    }

    Pool* m_pPool = nullptr;
    std::uint64_t m_n = 0;
    std::uint64_t m_Count = 0;
    std::uint64_t m_TableSize = 0;
    Node** m_Table = nullptr;
    std::int8_t m_Status = eNoBuckets;
    CZunDList<Iterator> m_Iterators;
};

// A walk that survives removals: the table moves a registered iterator off
// an entry that is removed (and Next then stays on the entry it was moved
// to), and detaches it when the walk has nothing left or the table dies.
//
//     Iterator it;
//     for (bool more = it.Start(table); more; more = it.Next()) ...
template <class K, class V>
class CZunUnivHash_New<K, V>::Iterator : public CZunDLink {
public:
    Iterator() = default;
    Iterator(const Iterator&) = delete;
    Iterator& operator=(const Iterator&) = delete;
    ~Iterator() { Detach(); }

    // Registers on `table` at its first entry; false (detached) when the
    // table has no entry.
    bool Start(CZunUnivHash_New& table) {
        Detach();
        if (table.m_Status != eReady || !table.Seek(*this, 0)) return false;
        table.m_Iterators.AddAtEnd(this);
        m_pOwner = &table;
        return true;
    }

    // Steps to the next entry; false (detached) at the end of the table.
    bool Next() {
        if (!m_pOwner) return false;
        if (m_bAdvanced) {
            m_bAdvanced = false;
            return true;
        }
        if (m_pOwner->StepForward(*this)) return true;
        Detach();
        return false;
    }

    void Detach() {
        CZunDList<Iterator>::Remove(this);
        m_pOwner = nullptr;
        m_pNode = nullptr;
        m_bAdvanced = false;
    }

    bool IsAttached() const { return m_pOwner != nullptr; }
    CZunUnivHash_New* Owner() const { return m_pOwner; }
    // The current entry; only while attached.
    const K& Key() const { return m_pNode->m_Key; }
    V& Value() const { return m_pNode->m_Value; }

private:
    friend class CZunUnivHash_New;

    CZunUnivHash_New* m_pOwner = nullptr;
    Node* m_pNode = nullptr;
    std::uint64_t m_Bucket = 0;
    bool m_bAdvanced = false;
};

// The plain walk of begin()/end().
template <class K, class V>
class CZunUnivHash_New<K, V>::Cursor {
public:
    Cursor() = default;
    const Node& operator*() const { return *m_pNode; }
    const Node* operator->() const { return m_pNode; }
    bool operator!=(const Cursor& other) const { return m_pNode != other.m_pNode; }
    Cursor& operator++() {
        m_pNode = m_pNode->m_pNext;
        if (!m_pNode) SeekFrom(m_Bucket + 1);
        return *this;
    }

private:
    friend class CZunUnivHash_New;
    Cursor(const CZunUnivHash_New* table, std::uint64_t bucket) : m_pTable(table) { SeekFrom(bucket); }

    void SeekFrom(std::uint64_t bucket) {
        for (m_Bucket = bucket; m_Bucket < m_pTable->m_TableSize; ++m_Bucket)
            if ((m_pNode = m_pTable->m_Table[m_Bucket])) return;
        m_pNode = nullptr;
    }

    const CZunUnivHash_New* m_pTable = nullptr;
    const Node* m_pNode = nullptr;
    std::uint64_t m_Bucket = 0;
};

// The same table for keys that are classes; growth makes another one of its
// kind.
template <class K, class V>
class CZunUnivHash_New_KeyIsClass : public CZunUnivHash_New<K, V> {
    using Base = CZunUnivHash_New<K, V>;

public:
    explicit CZunUnivHash_New_KeyIsClass(std::uint64_t n, Base* parent = nullptr) : Base(n, parent) {}

    Base* CreateLike(std::uint64_t n, Base* parent) const override {
        return new (std::nothrow) CZunUnivHash_New_KeyIsClass(n, parent);
    }
};
