// Intrusive doubly linked list. Items derive from CZunDLink; the list never
// allocates, and an item unlinks itself in constant time without knowing its
// list.
#pragma once

struct CZunDLink {
    CZunDLink* m_pNext = nullptr;    // next link, or the list's sentinel; null when in no list
    CZunDLink** m_ppPrev = nullptr;  // the pointer that points at this link; null when in no list

    bool IsLinked() const { return m_ppPrev != nullptr; }

    // Unlinks this item from whatever list holds it; does nothing when unlinked.
    void Unlink() {
        if (!m_ppPrev) return;
        *m_ppPrev = m_pNext;
        if (m_pNext) m_pNext->m_ppPrev = m_ppPrev;
        m_pNext = nullptr;
        m_ppPrev = nullptr;
    }
};

template <class T>
class CZunDList {
public:
    explicit CZunDList(int deleteItems = 0) : m_bDeleteItems(deleteItems) {
        m_Head.m_pNext = &m_Head;
        m_Head.m_ppPrev = &m_Head.m_pNext;  // m_ppLast
    }
    CZunDList(const CZunDList&) = delete;
    CZunDList& operator=(const CZunDList&) = delete;

    // With m_bDeleteItems the items still in the list are deleted, first item
    // first; otherwise they are only detached, so that an item that unlinks
    // itself later does not write into the dead list.
    virtual ~CZunDList() {
        while (T* item = RemoveFirst()) {
            if (m_bDeleteItems) DeleteItem(item);
        }
    }

    virtual void DeleteItem(T* item) { delete item; }

    void AddAtEnd(T* item) {
        CZunDLink* link = item;
        link->m_pNext = &m_Head;
        link->m_ppPrev = m_Head.m_ppPrev;
        *m_Head.m_ppPrev = link;
        m_Head.m_ppPrev = &link->m_pNext;
    }

    static void Remove(T* item) { static_cast<CZunDLink*>(item)->Unlink(); }

    T* RemoveFirst() {
        T* first = GetFirst();
        if (first) Remove(first);
        return first;
    }

    T* GetFirst() const { return ItemOf(m_Head.m_pNext); }
    T* GetNext(const T* item) const { return ItemOf(static_cast<const CZunDLink*>(item)->m_pNext); }
    bool IsEmpty() const { return m_Head.m_pNext == &m_Head; }

protected:
    T* ItemOf(CZunDLink* link) const { return link == &m_Head ? nullptr : static_cast<T*>(link); }

    CZunDLink m_Head;  // sentinel; its m_ppPrev is the address of the last link's m_pNext
    int m_bDeleteItems;
};

// The same list, deleting the items still in it when it is destroyed.
template <class T>
class CZunDListAD : public CZunDList<T> {
public:
    CZunDListAD() : CZunDList<T>(1) {}
};
