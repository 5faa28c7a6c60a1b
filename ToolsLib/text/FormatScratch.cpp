/*
 * Keeps idle scratch buffers in one process-wide list behind one lock and lends them to leases. A
 * lease takes a buffer on the first Get, returns the same memory on later calls and puts the
 * buffer back when destroyed, so the pointer must not outlive the lease.
 */
#include "text/FormatScratch.h"

#include <new>

#include "base/RefMutex.h"

namespace {

CZunRefMutex& ScratchLock() {
    static CZunRefMutex* lock = CZunRefMutex::CreateShared();
    return *lock;
}

// Deleted with its buffers at process exit.
CZunDListAD<CZunTmpSprintfBuffer>& FreeScratchBuffers() {
    static CZunDListAD<CZunTmpSprintfBuffer> list;
    return list;
}

CZunTmpSprintfBuffer* TakeScratchBuffer() {
    {
        CZunRefMutexGuard guard(ScratchLock());
        if (CZunTmpSprintfBuffer* buffer = FreeScratchBuffers().RemoveFirst()) return buffer;
    }
    // Allocated after the guard's scope has ended, so other threads do not wait for it.
    CZunTmpSprintfBuffer* buffer = new (std::nothrow) CZunTmpSprintfBuffer;
    // A node whose block could not be allocated is useless and counts as a failure.
    if (buffer && !buffer->m_Buffer.GetPtr()) {
        delete buffer;
        buffer = nullptr;
    }
    return buffer;
}

void ReturnScratchBuffer(CZunTmpSprintfBuffer* buffer) {
    CZunRefMutexGuard guard(ScratchLock());
    CZunDList<CZunTmpSprintfBuffer>& list = FreeScratchBuffers();
    // Back at the head, so that the buffer whose pages are warm goes out next.
    if (CZunTmpSprintfBuffer* first = list.GetFirst()) {
        // Linked in by hand before first. first->m_ppPrev must be read and written through before
        // it is redirected to the new node.
        buffer->m_pNext = first;
        buffer->m_ppPrev = first->m_ppPrev;
        *first->m_ppPrev = buffer;
        first->m_ppPrev = &buffer->m_pNext;
    } else {
        list.AddAtEnd(buffer);
    }
}

}  // namespace

CZunScratchLease::~CZunScratchLease() {
    if (m_pBuffer) ReturnScratchBuffer(m_pBuffer);
}

char* CZunScratchLease::Get() {
    // A failure is remembered, so one formatting call tries only once.
    if (!m_pBuffer && !m_bFailed) {
        m_pBuffer = TakeScratchBuffer();
        m_bFailed = m_pBuffer == nullptr;
    }
    return m_pBuffer ? m_pBuffer->m_Buffer.GetPtr() : nullptr;
}
