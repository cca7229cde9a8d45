/*
 * Watches the device from one thread and publishes to the hub what differs from the last look,
 * plus a clock event about once a second. The first look runs on the caller's thread in start;
 * after that each pass of the loop plays the simulated light and then looks. A poke wakes the loop
 * and waits for a pass that began after it, while a nudge only wakes it. The flags and counters
 * are shared under m_mutex, which is released during a pass; m_lookMutex lets one look at a time
 * compare with m_last and replace it.
 */
#include "Monitor.h"

#include <algorithm>
#include <chrono>

#include <nlohmann/json.hpp>

#include "Clock.h"
#include "Device.h"
#include "Events.h"
#include "PipelineValues.h"
#include "iasim.h"

using nlohmann::json;

namespace sensord {

namespace {

const int kTickMs = 1000;
const int kDaySeconds = 24 * 3600;

// Day/night mode values of the sample styles.
enum { DN_AUTO = 0, DN_DAY = 1, DN_NIGHT = 2 };

// Minutes of the day, with the end excluded. A span whose start is later than its end crosses
// midnight: from 1200 to 360, minutes 1300 and 100 are night and 360 is not. Equal times mean no
// night.
bool isNightAt(int minute, int from, int to) {
    if (from == to) return false;
    return from < to ? (minute >= from && minute < to) : (minute >= from || minute < to);
}

// Seconds from now (seconds of the day) to the next start of the minute.
int secondsUntil(int now, int minute) {
    // At 82800 (23:00) with minute 360 the difference is -61200, and the added day makes it 25200,
    // seven hours. Exactly on the minute the result is a whole day, never 0.
    int wait = (minute * 60 - now) % kDaySeconds;
    return wait <= 0 ? wait + kDaySeconds : wait;
}

}  // namespace

void Monitor::start() {
    m_bStop = false;
    // Both flags are set so that the day/night state and the unsaved keys are read from the
    // device, not carried over from m_last, before the loop relies on them.
    look(true, true);
    m_thread = std::thread(&Monitor::run, this);
}

void Monitor::stop() {
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_bStop = true;
    }
    m_cond.notify_all();
    if (m_thread.joinable()) m_thread.join();
}

void Monitor::poke() {
    std::unique_lock<std::mutex> lock(m_mutex);
    if (m_bStop || !m_thread.joinable()) return;
    // Each poke takes a number and waits until a pass has served it. If a pass serving 5 is
    // running, a new poke takes 6 and returns only after the next pass, because the running one
    // may already have read the old state.
    unsigned long target = ++m_nPokes;
    m_cond.notify_all();
    m_cond.wait(lock, [&] { return m_bStop || m_nDone >= target; });
}

void Monitor::nudge() {
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_bNudged = true;
    }
    m_cond.notify_all();
}

void Monitor::run() {
    typedef std::chrono::steady_clock Steady;
    Steady::time_point nextClock = Steady::now() + std::chrono::milliseconds(kTickMs);
    long skyMs = kTickMs;
    std::unique_lock<std::mutex> lock(m_mutex);
    while (!m_bStop) {
        Steady::time_point until = std::min(nextClock, Steady::now() + std::chrono::milliseconds(skyMs));
        m_cond.wait_until(lock, until, [&] { return m_bStop || m_bNudged || m_nPokes > m_nDone; });
        if (m_bStop) break;
        bool poked = m_nPokes > m_nDone, nudged = m_bNudged, skyChanged = false;
        unsigned long serving = m_nPokes;
        // Cleared before the pass, so that a nudge arriving during it causes another one.
        m_bNudged = false;
        lock.unlock();
        skyMs = playSky(skyChanged);
        look(poked, poked || nudged || skyChanged);
        if (Steady::now() >= nextClock) {
            int s = m_clock.secondsOfDay();
            m_hub.publish("clock", json{{"time", clockText(s)}, {"seconds", s}}.dump());
            nextClock = Steady::now() + std::chrono::milliseconds(kTickMs);
        }
        lock.lock();
        m_nDone = serving;
        m_cond.notify_all();
    }
}

// The simulated sensor's light: night between the current scheme's
// night-from and day-from times, unless the day/night mode forces one.
long Monitor::playSky(bool& changed) {
    int scheme = m_device.currentScheme();
    int mode = DN_AUTO, v[4] = {0, 0, 0, 0};
    const u32 keys[4] = {KEY_DTN_H, KEY_DTN_M, KEY_NTD_H, KEY_NTD_M};
    if (!m_device.rowValue(scheme, KEY_DN_MODE, mode)) mode = DN_AUTO;
    for (int i = 0; i < 4; ++i) m_device.rowValue(scheme, keys[i], v[i]);
    int now = m_clock.secondsOfDay(), from = v[0] * 60 + v[1], to = v[2] * 60 + v[3];
    bool night = isNightAt(now / 60, from, to);
    if (mode == DN_DAY) night = false;
    if (mode == DN_NIGHT) night = true;
    changed = (night ? 1 : 0) != m_nSky;
    if (changed) iasim::setDayNight(night ? 1 : 0);
    m_nSky = night ? 1 : 0;
    int wait = std::min(secondsUntil(now, from), secondsUntil(now, to));
    // Real milliseconds until the light next switches: 60 seconds of the clock at speed 60 are
    // 1000. The floor of 1 keeps a fast clock from giving a wait of zero.
    return std::max(1L, static_cast<long>(wait) * 1000 / m_clock.speed());
}

void Monitor::look(bool withUnsaved, bool withDayNight) {
    std::lock_guard<std::mutex> lookLock(m_lookMutex);
    State now;
    now.scheme = m_device.currentScheme();
    now.mode = m_device.mode();
    int state = 0;
    // On a plain tick the last state is carried over, so it shows no difference and the controller
    // is not asked.
    if (withDayNight)
        now.dayNight = m_device.controller().getDNMode(state) ? state : -1;
    else
        now.dayNight = m_last.dayNight;
    for (u32 key : m_device.keys()) {
        int value = 0;
        if (m_device.rowValue(now.scheme, key, value)) now.values[key] = value;
    }
    if (now.scheme != m_last.scheme)
        m_hub.publish("scheme", json{{"scheme", now.scheme}, {"previous", m_last.scheme}}.dump());
    if (now.mode != m_last.mode) m_hub.publish("mode", json{{"mode", now.mode}}.dump());
    if (now.dayNight != m_last.dayNight) m_hub.publish("daynight", json{{"state", now.dayNight}}.dump());
    json changed = json::object();
    for (const auto& kv : now.values) {
        auto old = m_last.values.find(kv.first);
        if (old == m_last.values.end() || old->second != kv.second) changed[std::to_string(kv.first)] = kv.second;
    }
    bool valuesMoved = !changed.empty();
    if (valuesMoved) m_hub.publish("values", json{{"scheme", now.scheme}, {"values", changed}}.dump());
    // A restore or a lens operation moves the pipeline and not the table:
    // notes of a difference clear by this event.
    now.pipeline = pipelineValues();
    PipelineValues moved;
    for (const auto& kv : now.pipeline) {
        auto old = m_last.pipeline.find(kv.first);
        if (old == m_last.pipeline.end() || old->second != kv.second) moved[kv.first] = kv.second;
    }
    if (!moved.empty()) m_hub.publish("pipeline", json{{"values", pipelineToJson(moved)}}.dump());
    // The scheme files change only by a request (which pokes) or with the
    // values; reading them on every tick would be wasted.
    if (withUnsaved || valuesMoved || now.scheme != m_last.scheme) {
        now.unsaved = m_device.unsavedKeys(now.scheme);
    } else {
        now.unsaved = m_last.unsaved;
    }
    // A new scheme publishes its list even when the keys are the same, since the event names the
    // scheme they belong to.
    bool unsavedMoved = now.unsaved != m_last.unsaved || now.scheme != m_last.scheme;
    if (unsavedMoved) m_hub.publish("unsaved", json{{"scheme", now.scheme}, {"keys", now.unsaved}}.dump());
    bool styleMoved = now.scheme != m_last.scheme || now.mode != m_last.mode || now.dayNight != m_last.dayNight;
    if (styleMoved || valuesMoved || unsavedMoved) m_device.catalogChanged(styleMoved);
    m_last = now;
}

}  // namespace sensord
