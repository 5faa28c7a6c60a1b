// Owning heap arrays with an explicit allocation-failure policy.
#pragma once
#include <cstdint>
#include <cstring>
#include <new>
#include <type_traits>
#include <utility>

// When set, allocation failures of the library's containers throw even where
// their mode says "only if asked". Nothing in the tool sets it.
extern bool g_bThrowOnAllocError;

inline const char* const kMemoryAllocationError = "Memory allocation error";

// Mode > 0: an allocation failure throws the text "Memory allocation error";
// mode 0: throws only with g_bThrowOnAllocError; mode < 0: never throws and
// leaves the array empty.
template <class T>
class CZunPtr {
    static_assert(std::is_trivially_copyable<T>::value, "CZunPtr holds plain elements");

public:
    // A count whose byte size does not fit the address space counts as an
    // allocation failure: the array is left empty rather than claiming n
    // elements it does not have.
    explicit CZunPtr(std::uint64_t n, int mode = 0) : m_n(n), m_Mode(mode) {
        if (n != 0 && n <= SIZE_MAX / sizeof(T)) m_p = new (std::nothrow) T[n];
        if (!m_p && n != 0) {
            m_n = 0;
            if (m_Mode > 0 || (m_Mode == 0 && g_bThrowOnAllocError)) throw kMemoryAllocationError;
        }
    }
    CZunPtr(const CZunPtr&) = delete;
    CZunPtr& operator=(const CZunPtr&) = delete;
    virtual ~CZunPtr() { delete[] m_p; }

    virtual bool IsValid() const { return m_p != nullptr || m_n == 0; }

    // Returns 0 and leaves the array unchanged when the new array cannot be
    // had (a negative count included); afterwards the array's mode is 0.
    virtual int Resize(int n) {
        if (n < 0) return 0;
        CZunPtr fresh(std::uint64_t(n), 0);
        if (fresh.m_n != std::uint64_t(n)) return 0;
        std::uint64_t keep = m_n < fresh.m_n ? m_n : fresh.m_n;
        if (keep) std::memcpy(fresh.m_p, m_p, keep * sizeof(T));
        Swap(fresh);
        return 1;
    }

    T& operator[](std::uint64_t i) { return m_p[i]; }
    const T& operator[](std::uint64_t i) const { return m_p[i]; }
    T* GetPtr() const { return m_p; }
    std::uint64_t Count() const { return m_n; }
    int Mode() const { return m_Mode; }

protected:
    void Swap(CZunPtr& other) {
        std::swap(m_p, other.m_p);
        std::swap(m_n, other.m_n);
        std::swap(m_Mode, other.m_Mode);
    }

    T* m_p = nullptr;
    std::uint64_t m_n;
    int m_Mode;
};

// An array whose index operator extends it: indexing at or past the end
// grows it to max(2 × count, i + 1). When the array cannot grow, a reference
// to a static dummy element is returned and the array is unchanged; callers
// check afterwards whether i is below Count().
template <class T>
class CZunPtrAE : public CZunPtr<T> {
public:
    explicit CZunPtrAE(std::uint64_t n, int mode = 0) : CZunPtr<T>(n, mode) {}

    T& operator[](int i) {
        static T dummy;
        if (i < 0) return dummy;
        std::uint64_t index = std::uint64_t(i);
        if (index < this->m_n) return this->m_p[index];
        std::uint64_t want = 2 * this->m_n > index + 1 ? 2 * this->m_n : index + 1;
        CZunPtrAE grown(want, this->m_Mode);
        if (grown.Count() != want) return dummy;
        if (this->m_n) std::memcpy(grown.m_p, this->m_p, this->m_n * sizeof(T));
        this->Swap(grown);
        return this->m_p[index];
    }
};
