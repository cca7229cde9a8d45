// Ends a test process that hangs: a case that could deadlock arms one, and
// if the case is still running when the limit passes, the watchdog names
// the case on standard error and ends the process with a failure, so that
// a hang fails the run instead of sitting until the CI limit.
#ifndef TESTS_WATCHDOG_H
#define TESTS_WATCHDOG_H

#include <stdio.h>
#include <stdlib.h>

#include <chrono>
#include <condition_variable>
#include <mutex>
#include <string>
#include <thread>

class Watchdog {
public:
    // Generous: sanitizer and emulator lanes run many times slower.
    explicit Watchdog(std::string what, std::chrono::seconds limit = std::chrono::seconds(120))
        : m_strWhat(std::move(what)), m_thread([this, limit] { watch(limit); }) {}
    ~Watchdog() {
        {
            std::lock_guard<std::mutex> lock(m_mutex);
            m_bDone = true;
        }
        m_cond.notify_all();
        m_thread.join();
    }
    Watchdog(const Watchdog&) = delete;
    Watchdog& operator=(const Watchdog&) = delete;

private:
    void watch(std::chrono::seconds limit) {
        std::unique_lock<std::mutex> lock(m_mutex);
        if (m_cond.wait_for(lock, limit, [this] { return m_bDone; })) return;
        fprintf(stderr, "watchdog: %s still running after %lld s: hang, ending the test process\n", m_strWhat.c_str(),
                static_cast<long long>(limit.count()));
        fflush(stderr);
        fflush(stdout);
        _Exit(1);
    }

    std::string m_strWhat;
    std::mutex m_mutex;
    std::condition_variable m_cond;
    bool m_bDone = false;
    std::thread m_thread;  // last: starts once the rest is built
};

#endif
