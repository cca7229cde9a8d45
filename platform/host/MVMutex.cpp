// Mutex of the host platform and its scoped guard.
#include "MVMutex.h"

MVMutex::MVMutex() {}

MVMutex::~MVMutex() {}

void MVMutex::Lock(const char* /*file*/, int /*line*/) { m_mutex.lock(); }

void MVMutex::Unlock(const char* /*file*/, int /*line*/) { m_mutex.unlock(); }

MVMutexManager::MVMutexManager(MVMutex* mutex, const char* file, int line)
    : m_pMutex(mutex), m_szFile(file), m_nLine(line) {
    if (m_pMutex) m_pMutex->Lock(m_szFile, m_nLine);
}

MVMutexManager::~MVMutexManager() {
    if (m_pMutex) m_pMutex->Unlock(m_szFile, m_nLine);
}
