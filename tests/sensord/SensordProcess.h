// A sensord process for the tests: started on a device folder with an
// ephemeral port and a journal file, its standard error collected, stopped
// by a signal. Every wait has a deadline, so no test can hang. The binary
// is the build's own, or the one SNS_SENSORD names (to run a suite
// against another build of it).
#ifndef TESTS_SENSORD_SENSORDPROCESS_H
#define TESTS_SENSORD_SENSORDPROCESS_H

#include <sys/types.h>

#include <condition_variable>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "SensorTestSupport.h"

class SensordProcess {
public:
    SensordProcess() = default;
    ~SensordProcess();
    SensordProcess(const SensordProcess&) = delete;
    SensordProcess& operator=(const SensordProcess&) = delete;

    // Runs sensord with the arguments and waits (up to 60 s) for its
    // "serving" line; false when it exited or never served. With a uid,
    // it runs as that user (through setpriv), for what root could write.
    bool start(const std::vector<std::string>& args, int uid = -1);
    // Sends the signal and waits for the exit; the exit status, or -1
    // when it did not end within the deadline (it is then killed).
    int stop(int signal);
    // Runs sensord to its end (for usage errors); the exit status.
    int runToEnd(const std::vector<std::string>& args, int uid = -1);

    int port() const { return m_nPort; }
    pid_t pid() const { return m_pid; }
    std::string stderrText();
    // Waits until standard error holds the text.
    bool waitForStderr(const std::string& text, int timeoutMs);

private:
    void readStderr(int fd);

    pid_t m_pid = -1;
    int m_nPort = 0;
    std::thread m_reader;
    std::mutex m_mutex;
    std::condition_variable m_cond;
    std::string m_strStderr;
    bool m_bClosed = false;
};

// The lines of a file ("" lines left out).
std::vector<std::string> fileLines(const std::string& path);

// A test with a sensord on a fresh copy of the sample device, started on an
// ephemeral loopback port with a journal of its image-algorithm calls, and
// killed at the end.
class SensordTest : public DeviceRootTest {
protected:
    void SetUp() override;
    void TearDown() override;

    // Starts the daemon with the extra arguments (as that user with a uid);
    // false, with a test failure, when it does not serve.
    bool launchDaemon(const std::vector<std::string>& extra, int uid = -1);

    std::vector<std::string> journal() const { return fileLines(m_journal); }
    size_t journalSize() const { return journal().size(); }
    // Journal lines from index from on that contain text.
    std::vector<std::string> journalSince(size_t from, const std::string& text) const;

    std::unique_ptr<SensordProcess> m_daemon;
    std::string m_journal;
};

#endif
