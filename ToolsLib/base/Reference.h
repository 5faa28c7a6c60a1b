// Intrusive reference counting and the empty polymorphic root.
#pragma once
#include <atomic>

class CZunReference {
public:
    CZunReference() = default;
    CZunReference(const CZunReference&) = delete;
    CZunReference& operator=(const CZunReference&) = delete;

    virtual int AddRef() { return m_Ref.fetch_add(1, std::memory_order_relaxed) + 1; }

    // Deletes the object when the count reaches 0, and then returns 0.
    virtual int Release() {
        int before = m_Ref.fetch_sub(1, std::memory_order_acq_rel);
        if (before == 1) {
            delete this;
            return 0;
        }
        return before - 1;
    }

    int RefCount() const { return m_Ref.load(std::memory_order_relaxed); }

protected:
    virtual ~CZunReference() = default;

private:
    std::atomic<int> m_Ref{1};  // the creator holds the first reference
};

class CZunEnum {
public:
    virtual ~CZunEnum() = default;
};
