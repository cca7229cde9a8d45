// watch: the changes of controls as a running sensord publishes them on
// its change stream, one line each, in the forms of get; a lens move,
// which moves the lens and not the table, as get says it.
#include <errno.h>
#include <fcntl.h>
#include <signal.h>
#include <unistd.h>

#include <algorithm>
#include <map>
#include <set>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "ApiJson.h"
#include "ChangeStream.h"
#include "CommandHandlers.h"
#include "HttpOperations.h"
#include "KeyNames.h"
#include "Numbers.h"
#include "Output.h"

namespace sensorctl {

namespace {

// sensord publishes its clock every second: a stream silent for this long
// has stalled.
const int kIdleSeconds = 5;

// The timeout passed before the changes asked for came.
const int EXIT_TIMEOUT = 3;

const char kLocalRefusal[] =
    "needs --connect: a run of its own holds the only controller on its device folder, with the sensor thread "
    "held, so nothing else changes its controls; 'sensorctl --connect watch' follows a running sensord";

// Ctrl-C and SIGTERM end the watch through this pipe, which the stream's
// wait watches beside the socket.
int g_nCancelWrite = -1;
volatile sig_atomic_t g_nSignal = 0;

void onStopSignal(int signal) {
    g_nSignal = signal;
    int saved = errno;
    char byte = 1;
    if (g_nCancelWrite >= 0 && write(g_nCancelWrite, &byte, 1) < 0) {
        // full: the watch ends all the same
    }
    errno = saved;
}

// The stop signals caught while it lives; the handlers of before after.
class StopSignals {
public:
    StopSignals() {
        if (pipe2(m_fds, O_CLOEXEC | O_NONBLOCK) != 0) m_fds[0] = m_fds[1] = -1;
        g_nSignal = 0;
        g_nCancelWrite = m_fds[1];
        struct sigaction sa = {};
        sa.sa_handler = onStopSignal;
        sigemptyset(&sa.sa_mask);
        sigaction(SIGINT, &sa, &m_oldInt);
        sigaction(SIGTERM, &sa, &m_oldTerm);
    }
    ~StopSignals() {
        sigaction(SIGINT, &m_oldInt, nullptr);
        sigaction(SIGTERM, &m_oldTerm, nullptr);
        g_nCancelWrite = -1;
        for (int fd : m_fds)
            if (fd >= 0) close(fd);
    }
    int cancelFd() const { return m_fds[0]; }

private:
    int m_fds[2];
    struct sigaction m_oldInt, m_oldTerm;
};

// --count and --timeout: a whole number from 1.
bool readPositive(const Flags& flags, const char* name, int32_t& value) {
    value = 0;
    return !flags.has(name) || (parseInt32(flags.get(name), value) && value >= 1);
}

// One change of the table in the form get prints it.
void printChange(const Flags& flags, u32 key, int32_t value) {
    sensorops::Value v;
    v.value = value;
    v.inTable = true;
    printValue(flags, key, v);
}

// The keys a lens move moves in the lens and not in the table, as a
// "lens" event carries them.
struct LensKey {
    u32 key;
    bool (*read)(const sensorops::Lens& lens, int32_t& value);
};

bool zoomOf(const sensorops::Lens& l, int32_t& v) {
    v = l.zoom;
    return l.zoomKnown;
}
bool focusOf(const sensorops::Lens& l, int32_t& v) {
    v = l.focus;
    return l.focusKnown;
}
bool focusModeOf(const sensorops::Lens& l, int32_t& v) {
    v = l.focusMode;
    return l.focusModeKnown;
}

const LensKey kLensKeys[] = {
    {KEY_MZ_POSITION, &zoomOf},
    {KEY_MF_POSITION, &focusOf},
    {KEY_AUTO_FOCUS_MODE, &focusModeOf},
};

// A lens key's line with the lens at a position: both values where they
// differ, the plain line where the lens stands where the table says.
void printLens(const Flags& flags, u32 key, int32_t table, int32_t lens) {
    sensorops::Value v;
    v.value = table;
    v.inTable = true;
    v.notApplied = v.pipelineKnown = lens != table;
    v.pipeline = lens;
    printValue(flags, key, v);
}

// What a "values" event holds: key to value, in key order; false when it
// is not that.
bool readValues(const std::string& data, std::vector<std::pair<u32, int32_t>>& out) {
    nlohmann::json body = nlohmann::json::parse(data, nullptr, false);
    if (!body.is_object() || !body.contains("values") || !body["values"].is_object()) return false;
    for (auto it = body["values"].begin(); it != body["values"].end(); ++it) {
        int32_t key = 0;
        if (!parseInt32(it.key(), key) || key < 0 || !it.value().is_number_integer()) continue;
        long long v = it.value().get<long long>();
        if (v < INT32_MIN || v > INT32_MAX) continue;
        out.emplace_back(static_cast<u32>(key), static_cast<int32_t>(v));
    }
    std::sort(out.begin(), out.end());
    return true;
}

std::string watchedText(const std::vector<KeyRef>& keys) {
    if (keys.empty()) return "every control";
    std::string text;
    for (const KeyRef& k : keys) text += (text.empty() ? "" : ", ") + keyLabel(k.key);
    return text;
}

bool isLensKey(u32 key) {
    for (const LensKey& l : kLensKeys)
        if (l.key == key) return true;
    return false;
}

std::string secondsText(int seconds) { return std::to_string(seconds) + " s"; }

}  // namespace

int checkWatch(const char* command, const Args& args, const Flags& flags) {
    std::vector<KeyRef> keys;
    int status = readKeys(command, args, keys);
    if (status != EXIT_OK) return status;
    int32_t n = 0;
    if (!readPositive(flags, "--count", n))
        return usageError(command, "--count wants a whole number from 1, not '" + flags.get("--count") + "'");
    if (!readPositive(flags, "--timeout", n))
        return usageError(command, "--timeout wants whole seconds from 1, not '" + flags.get("--timeout") + "'");
    return EXIT_OK;
}

int cmdWatch(Context& c, const Args& args) {
    if (c.remote == nullptr) return usageError("watch", kLocalRefusal);
    sensorops::HttpOperations& remote = *c.remote;
    int32_t count = 0, timeout = 0;
    readPositive(c.flags, "--count", count);
    readPositive(c.flags, "--timeout", timeout);
    long long until = timeout > 0 ? sensorops::steadyMs() + timeout * 1000LL : -1;
    remote.limitTo(until);
    struct Unlimit {
        sensorops::HttpOperations& ops;
        ~Unlimit() { ops.limitTo(-1); }
    } unlimit{remote};

    std::vector<KeyRef> keys;
    readKeys("watch", args, keys);
    int status = resolveKeys("watch", remote, keys);
    if (status != EXIT_OK) return status;
    std::set<u32> watched;
    // The table's values of the watched lens keys, which a lens line
    // names beside where the lens is.
    std::map<u32, int32_t> lensTable;
    // Only the scheme table's values are on the stream.
    for (const KeyRef& k : keys) {
        sensorops::Value v;
        sensorops::Outcome o = remote.get(k.key, v);
        if (!o.ok()) return refused("watch", o);
        if (!v.inTable)
            return failure("watch", keyLabel(k.key) +
                                        " is not in the scheme table: sensord's change stream does not carry it "
                                        "('sensorctl get' reads it)");
        watched.insert(k.key);
        if (isLensKey(k.key)) lensTable[k.key] = v.value;
    }
    // Every control: the lens keys of this camera's table.
    if (watched.empty()) {
        for (const LensKey& l : kLensKeys) {
            sensorops::Value v;
            if (remote.get(l.key, v).ok() && v.inTable) lensTable[l.key] = v.value;
        }
    }

    StopSignals signals;
    sensorops::StreamWait wait;
    wait.idleSeconds = kIdleSeconds;
    wait.untilMs = until;
    wait.cancelFd = signals.cancelFd();
    const std::string daemon = "sensord at " + remote.address();
    int changes = 0;
    auto started = [&] { note("watching " + watchedText(keys) + " on " + daemon + " (Ctrl-C ends)"); };
    // A line for each watched lens key the move reports, whether or not the
    // lens stood there before: a restore sends the table's value back to
    // the lens without a lens event, so only the move says where it is.
    auto lensMoved = [&](const sensorops::ChangeEvent& e) {
        sensorops::Lens lens;
        if (!sensorops::lensFromJson(nlohmann::json::parse(e.data, nullptr, false), lens)) return true;
        for (const LensKey& l : kLensKeys) {
            auto table = lensTable.find(l.key);
            int32_t at = 0;
            if (table == lensTable.end() || !l.read(lens, at)) continue;
            printLens(c.flags, l.key, table->second, at);
            if (++changes == count) return false;
        }
        return true;
    };
    auto take = [&](const sensorops::ChangeEvent& e) {
        if (e.name == "lens") return lensMoved(e);
        std::vector<std::pair<u32, int32_t>> values;
        if (e.name != "values" || !readValues(e.data, values)) return true;
        for (const auto& kv : values) {
            if (!watched.empty() && watched.count(kv.first) == 0) continue;
            auto table = lensTable.find(kv.first);
            if (table != lensTable.end()) table->second = kv.second;
            printChange(c.flags, kv.first, kv.second);
            if (++changes == count) return false;
        }
        return true;
    };
    sensorops::Outcome why;
    sensorops::StreamEnd end = sensorops::followChanges(remote, wait, started, take, why);
    switch (end) {
    case sensorops::StreamEnd::Stopped: return EXIT_OK;
    case sensorops::StreamEnd::Cancelled: return 128 + (g_nSignal != 0 ? g_nSignal : SIGINT);
    case sensorops::StreamEnd::Deadline:
        if (changes >= std::max(count, 1)) return EXIT_OK;
        note(count > 1
                 ? std::to_string(changes) + " of " + std::to_string(count) + " changes within " + secondsText(timeout)
                 : "no change within " + secondsText(timeout));
        return EXIT_TIMEOUT;
    case sensorops::StreamEnd::Ended: return failure("watch", daemon + " stopped: its change stream ended");
    case sensorops::StreamEnd::Broke: return failure("watch", daemon + " went away: " + why.reason);
    case sensorops::StreamEnd::Stalled:
        return failure("watch", daemon + " sent nothing for " + secondsText(kIdleSeconds) +
                                    " (its clock comes every second): the change stream stalled");
    case sensorops::StreamEnd::Refused: break;
    }
    if (why.fault == sensorops::Fault::Unreachable && why.reason.compare(0, daemon.size(), daemon) != 0)
        why.reason = daemon + ": " + why.reason;
    return refused("watch", why);
}

}  // namespace sensorctl
