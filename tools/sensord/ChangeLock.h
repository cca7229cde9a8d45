// Orders the requests that change the controller's state against those
// that store it: changes run side by side, a store runs alone, so that
// what a flush checks afterwards is what it stored. A waiting store goes
// before changes that come after it, so a stream of sets cannot hold a
// flush off.
#ifndef SENSORD_CHANGELOCK_H
#define SENSORD_CHANGELOCK_H

#include <pthread.h>

namespace sensord {

class ChangeLock {
public:
    ChangeLock() {
        pthread_rwlockattr_t attr;
        pthread_rwlockattr_init(&attr);
        pthread_rwlockattr_setkind_np(&attr, PTHREAD_RWLOCK_PREFER_WRITER_NONRECURSIVE_NP);
        pthread_rwlock_init(&m_lock, &attr);
        pthread_rwlockattr_destroy(&attr);
    }
    ~ChangeLock() { pthread_rwlock_destroy(&m_lock); }
    ChangeLock(const ChangeLock&) = delete;
    ChangeLock& operator=(const ChangeLock&) = delete;

    // A store (std::unique_lock).
    void lock() { pthread_rwlock_wrlock(&m_lock); }
    void unlock() { pthread_rwlock_unlock(&m_lock); }
    // A change (std::shared_lock).
    void lock_shared() { pthread_rwlock_rdlock(&m_lock); }
    void unlock_shared() { pthread_rwlock_unlock(&m_lock); }

private:
    pthread_rwlock_t m_lock;
};

}  // namespace sensord

#endif
