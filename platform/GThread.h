// Worker thread that runs its body over and over until stopped.
#ifndef PLATFORM_GTHREAD_H
#define PLATFORM_GTHREAD_H

#include <atomic>
#include <condition_variable>
#include <functional>
#include <mutex>
#include <string>
#include <thread>

class GThread {
public:
    typedef std::function<int()> Body;
    typedef std::function<void()> Hook;

    // onStart runs once on the new thread before the first pass, onStop
    // once after the last.
    GThread(Body body, const char* name, Hook onStart, Hook onStop);
    // Stops the thread. Destroyed from its own body it cannot wait for
    // itself: the loop ends after the running pass without touching the
    // object again (the stop hook does not run).
    ~GThread();
    GThread(const GThread&) = delete;
    GThread& operator=(const GThread&) = delete;

    static void emptyFun();

    // False when the thread already runs, has no body or cannot be created.
    bool start();
    // Returns only when no pass is running any more; true also when the
    // thread was not running. Waits of MaroviTime on this thread end early
    // once a stop is requested. Called from the thread's own body it cannot
    // wait for itself: it requests the stop (the loop ends after the pass)
    // and returns false. A body that throws ends the thread.
    bool stop();
    bool isRunning() const;
    const std::string& name() const;

    // Of our host platform only (MaroviTime's waits and the tests use
    // them; the library does not): the GThread whose body runs on the
    // calling thread, or null.
    static GThread* current();
    // True once stop() was called for the running thread.
    bool stopRequested() const;
    // Waits up to the given time or until a stop is requested.
    void sleepFor(long long microseconds);

private:
    void run();

    Body m_body;
    std::string m_strName;
    Hook m_onStart;
    Hook m_onStop;
    std::thread m_thread;
    std::atomic<bool> m_bRunning;
    std::atomic<bool> m_bStop;
    std::mutex m_mutex;      // serialises start and stop
    std::mutex m_waitMutex;  // guards the waits on m_cond
    std::condition_variable m_cond;
};

#endif
