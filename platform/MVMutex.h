// Mutex of the host platform and its scoped guard.
#ifndef PLATFORM_MVMUTEX_H
#define PLATFORM_MVMUTEX_H

#include <mutex>

class MVMutex {
public:
    MVMutex();
    ~MVMutex();
    MVMutex(const MVMutex&) = delete;
    MVMutex& operator=(const MVMutex&) = delete;
    void Lock(const char* file, int line);
    void Unlock(const char* file, int line);

private:
    std::mutex m_mutex;
};

// Locks when built, unlocks when destroyed.
class MVMutexManager {
public:
    MVMutexManager(MVMutex* mutex, const char* file, int line);
    ~MVMutexManager();
    MVMutexManager(const MVMutexManager&) = delete;
    MVMutexManager& operator=(const MVMutexManager&) = delete;

private:
    MVMutex* m_pMutex;
    const char* m_szFile;
    int m_nLine;
};

#endif
