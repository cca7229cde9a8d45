// Worker thread that runs its body over and over until stopped.
#include "GThread.h"

#include <pthread.h>

#include <chrono>
#include <system_error>

namespace {
thread_local GThread* t_pCurrent = nullptr;
}

GThread::GThread(Body body, const char* name, Hook onStart, Hook onStop)
    : m_body(std::move(body)),
      m_strName(name ? name : ""),
      m_onStart(std::move(onStart)),
      m_onStop(std::move(onStop)),
      m_bRunning(false),
      m_bStop(false) {}

GThread::~GThread() {
    if (t_pCurrent == this) {
        // Destroyed from its own body: it cannot wait for itself. The loop
        // sees t_pCurrent cleared and ends without touching the object.
        t_pCurrent = nullptr;
        if (m_thread.joinable()) m_thread.detach();
        return;
    }
    stop();
}

void GThread::emptyFun() {}

bool GThread::start() {
    if (t_pCurrent == this) return false;  // runs already
    std::lock_guard<std::mutex> lock(m_mutex);
    if (m_bRunning.load()) return false;
    if (m_thread.joinable()) m_thread.join();  // ended on its own
    if (!m_body) return false;
    m_bStop.store(false);
    m_bRunning.store(true);
    try {
        m_thread = std::thread(&GThread::run, this);
    } catch (const std::system_error&) {
        m_bRunning.store(false);
        return false;
    }
    return true;
}

bool GThread::stop() {
    if (t_pCurrent == this) {
        // From the body itself: ask the loop to end after this pass, but
        // waiting for the running pass here would wait forever.
        m_bStop.store(true);
        return false;
    }
    std::lock_guard<std::mutex> lock(m_mutex);
    if (!m_thread.joinable()) return true;
    {
        std::lock_guard<std::mutex> waitLock(m_waitMutex);
        m_bStop.store(true);
    }
    m_cond.notify_all();
    m_thread.join();
    m_bRunning.store(false);
    return true;
}

bool GThread::isRunning() const { return m_bRunning.load(); }

const std::string& GThread::name() const { return m_strName; }

GThread* GThread::current() { return t_pCurrent; }

bool GThread::stopRequested() const { return m_bStop.load(); }

void GThread::sleepFor(long long microseconds) {
    if (microseconds <= 0) return;
    std::unique_lock<std::mutex> lock(m_waitMutex);
    m_cond.wait_for(lock, std::chrono::microseconds(microseconds), [this] { return m_bStop.load(); });
}

void GThread::run() {
    GThread* const self = this;
    t_pCurrent = self;
    if (!m_strName.empty()) {
        std::string shortName = m_strName.substr(0, 15);  // kernel limit
        pthread_setname_np(pthread_self(), shortName.c_str());
    }
    // After each hook and pass: t_pCurrent no longer naming this object
    // means the object was destroyed from its own thread, so nothing of it
    // may be touched any more.
    try {
        if (m_onStart) m_onStart();
        if (t_pCurrent != self) return;
        while (!m_bStop.load()) {
            m_body();
            if (t_pCurrent != self) return;
        }
        if (m_onStop) m_onStop();
        if (t_pCurrent != self) return;
    } catch (...) {
        // A throwing body ends the thread rather than the process.
        if (t_pCurrent != self) return;
    }
    t_pCurrent = nullptr;
    m_bRunning.store(false);
}
