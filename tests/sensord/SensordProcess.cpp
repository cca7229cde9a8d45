/*
 * Runs a daemon binary as a child process for tests and captures what it writes to stderr. A
 * reader thread appends the child's output to a buffer guarded by a mutex, and waiting callers are
 * woken on each chunk and at end of stream. Starting succeeds once the child announces its port
 * there; stopping reaps the child, then joins the reader. The test fixture builds on this to
 * launch the daemon on a sample device root and search its journal.
 */
#include "SensordProcess.h"

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <fstream>

extern char** environ;

namespace {

const int kStartMs = 60000;
const int kStopMs = 30000;

// Waits for a child with a deadline; its status, or -1.
int waitExit(pid_t pid, int timeoutMs) {
    auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
    for (;;) {
        int status = 0;
        pid_t r = waitpid(pid, &status, WNOHANG);
        // A signal death maps above 128, so SIGKILL (9) gives 137 and -1 stays free for timeout or
        // failure.
        if (r == pid) return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
        if (r < 0 || std::chrono::steady_clock::now() > deadline) return -1;
        usleep(10000);
    }
}

}  // namespace

SensordProcess::~SensordProcess() {
    if (m_pid > 0) stop(SIGKILL);
    // Destroying a joinable std::thread would terminate the test program.
    if (m_reader.joinable()) m_reader.join();
}

void SensordProcess::readStderr(int fd) {
    char buf[4096];
    for (;;) {
        ssize_t n = read(fd, buf, sizeof(buf));
        if (n <= 0) break;
        std::lock_guard<std::mutex> lock(m_mutex);
        m_strStderr.append(buf, static_cast<size_t>(n));
        m_cond.notify_all();
    }
    close(fd);
    std::lock_guard<std::mutex> lock(m_mutex);
    // Wakes waiters when the child dies early, so they need not sit out their timeout.
    m_bClosed = true;
    m_cond.notify_all();
}

bool SensordProcess::start(const std::vector<std::string>& args, int uid) {
    int pipes[2];
    // Close-on-exec keeps the original pipe ends out of the child; the dup2 copy on stderr
    // survives exec.
    if (pipe2(pipes, O_CLOEXEC) != 0) return false;
    std::vector<std::string> argv;
    if (uid >= 0)
        argv = {"/usr/bin/setpriv", "--reuid=" + std::to_string(uid), "--regid=" + std::to_string(uid),
                "--clear-groups"};
    const char* other = getenv("SNS_SENSORD");
    argv.push_back(other != nullptr && *other != '\0' ? other : SENSORD_BINARY);
    argv.insert(argv.end(), args.begin(), args.end());
    std::vector<char*> cargv;
    // These pointers refer into argv's strings, so argv must not change before the spawn.
    for (std::string& a : argv) cargv.push_back(&a[0]);
    cargv.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, pipes[1], STDERR_FILENO);
    posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, "/dev/null", O_WRONLY, 0);
    int rc = posix_spawn(&m_pid, argv[0].c_str(), &actions, nullptr, cargv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    // While the parent held a write end, the reader would never see end of file and joining it
    // would hang.
    close(pipes[1]);
    if (rc != 0) {
        close(pipes[0]);
        m_pid = -1;
        return false;
    }
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_strStderr.clear();
        m_bClosed = false;
    }
    if (m_reader.joinable()) m_reader.join();
    m_reader = std::thread(&SensordProcess::readStderr, this, pipes[0]);
    const std::string marker = "serving http://127.0.0.1:";
    if (!waitForStderr(marker, kStartMs)) return false;
    std::string text = stderrText();
    m_nPort = atoi(text.c_str() + text.find(marker) + marker.size());
    return m_nPort > 0;
}

int SensordProcess::stop(int signal) {
    if (m_pid <= 0) return -1;
    kill(m_pid, signal);
    int status = waitExit(m_pid, kStopMs);
    // A forced kill still returns -1, so callers can tell it from a normal exit.
    if (status == -1) {
        kill(m_pid, SIGKILL);
        waitExit(m_pid, kStopMs);
    }
    m_pid = -1;
    if (m_reader.joinable()) m_reader.join();
    return status;
}

int SensordProcess::runToEnd(const std::vector<std::string>& args, int uid) {
    // The result is ignored because a command may finish without ever serving; m_pid shows whether
    // the spawn worked.
    start(args, uid);
    if (m_pid <= 0) return -1;
    int status = waitExit(m_pid, kStartMs);
    if (status == -1) kill(m_pid, SIGKILL);
    m_pid = -1;
    if (m_reader.joinable()) m_reader.join();
    return status;
}

std::string SensordProcess::stderrText() {
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_strStderr;
}

// Searches everything captured since the start, so text printed before the call matches at once.
bool SensordProcess::waitForStderr(const std::string& text, int timeoutMs) {
    std::unique_lock<std::mutex> lock(m_mutex);
    return m_cond.wait_for(lock, std::chrono::milliseconds(timeoutMs), [&] {
        return m_strStderr.find(text) != std::string::npos || m_bClosed;
    }) && m_strStderr.find(text) != std::string::npos;
}

std::vector<std::string> fileLines(const std::string& path) {
    std::vector<std::string> lines;
    std::ifstream in(path);
    std::string line;
    // Blank lines are dropped, so indexes count only non-empty lines; an unreadable file gives an
    // empty list.
    while (std::getline(in, line))
        if (!line.empty()) lines.push_back(line);
    return lines;
}

void SensordTest::SetUp() {
    DeviceRootTest::SetUp();
    copySampleDevice();
    m_journal = root() + "/journal.log";
}

void SensordTest::TearDown() {
    if (m_daemon) m_daemon->stop(SIGKILL);
    DeviceRootTest::TearDown();
}

bool SensordTest::launchDaemon(const std::vector<std::string>& extra, int uid) {
    m_daemon.reset(new SensordProcess);
    // Port 0 lets the system pick a free port, which start() reads back from stderr.
    std::vector<std::string> args{"-q", "--root", root(), "--listen", "127.0.0.1:0", "--journal", m_journal};
    args.insert(args.end(), extra.begin(), extra.end());
    bool started = m_daemon->start(args, uid);
    EXPECT_TRUE(started) << m_daemon->stderrText();
    return started;
}

// Take the journal's size before an action and pass it as from to see only later lines.
std::vector<std::string> SensordTest::journalSince(size_t from, const std::string& text) const {
    std::vector<std::string> lines = journal(), out;
    for (size_t i = from; i < lines.size(); ++i)
        if (lines[i].find(text) != std::string::npos) out.push_back(lines[i]);
    return out;
}
