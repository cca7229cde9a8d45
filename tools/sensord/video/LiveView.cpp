/*
 * One thread renders and encodes frames while viewers are registered, publishes the newest as a
 * shared, constant string and calls the viewers' wake functions; they then fetch it through
 * newer(). One mutex guards the viewers, the newest frame and the flags. The condition variable
 * rouses the thread for a viewer or for stopping, and the destructor joins it.
 */
#include "LiveView.h"

#include <chrono>
#include <vector>

#include "Jpeg.h"
#include "Pipeline.h"

namespace sensord {

const char kMjpegBoundary[] = "sensordframe";

std::string mjpegPart(const std::string& jpeg) {
    return std::string("--") + kMjpegBoundary +
           "\r\nContent-Type: image/jpeg\r\nContent-Length: " + std::to_string(jpeg.size()) + "\r\n\r\n" + jpeg +
           "\r\n";
}

// m_thread is declared last, so all that run() uses is constructed before the thread starts.
LiveView::LiveView(const iapipe::LinearFrame& scene, const LiveViewSettings& settings)
    : m_scene(scene), m_settings(settings), m_thread([this] { run(); }) {}

LiveView::~LiveView() {
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_stopping = true;
    }
    m_cond.notify_all();
    m_thread.join();
}

unsigned long LiveView::join(std::function<void()> wake) {
    std::lock_guard<std::mutex> lock(m_mutex);
    if (m_closed || m_viewers.size() >= m_settings.maxViewers) return 0;
    // Ids start at 1, which leaves 0 free to mean refused.
    unsigned long id = m_nextViewer++;
    m_viewers[id] = std::move(wake);
    m_cond.notify_all();
    return id;
}

void LiveView::setWake(unsigned long viewer, std::function<void()> wake) {
    std::lock_guard<std::mutex> lock(m_mutex);
    auto it = m_viewers.find(viewer);
    if (it != m_viewers.end()) it->second = std::move(wake);
}

void LiveView::leave(unsigned long viewer) {
    std::lock_guard<std::mutex> lock(m_mutex);
    m_viewers.erase(viewer);
}

bool LiveView::newer(unsigned long long& seen, std::shared_ptr<const std::string>& jpeg) {
    std::lock_guard<std::mutex> lock(m_mutex);
    // Only the newest frame is kept: a viewer that saw 3 while the count reached 7 gets 7 and
    // skips the rest. The shared pointer keeps its bytes alive after the next frame replaces them.
    if (!m_frame || m_frameNumber == seen) return false;
    seen = m_frameNumber;
    jpeg = m_frame;
    return true;
}

void LiveView::close() {
    std::vector<std::function<void()>> wakes;
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_closed = true;
        for (const auto& v : m_viewers)
            if (v.second) wakes.push_back(v.second);
    }
    // Called without the lock, because a wake that calls back into this class would deadlock on
    // the mutex.
    for (const auto& wake : wakes) wake();
}

bool LiveView::closed() const {
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_closed;
}

unsigned LiveView::viewers() const {
    std::lock_guard<std::mutex> lock(m_mutex);
    return static_cast<unsigned>(m_viewers.size());
}

unsigned long long LiveView::framesMade() const {
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_frameNumber;
}

void LiveView::run() {
    iapipe::Pipeline pipeline(m_scene);
    // 25 fps gives 40000 microseconds; zero or a negative rate falls back to 25.
    const auto interval = std::chrono::microseconds(1000000 / (m_settings.fps > 0 ? m_settings.fps : 25));
    auto due = std::chrono::steady_clock::now();
    std::unique_lock<std::mutex> lock(m_mutex);
    for (;;) {
        // Nobody watching: no frames.
        m_cond.wait(lock, [this] { return m_stopping || !m_viewers.empty(); });
        if (m_stopping) return;
        // Rendering and encoding run unlocked, so viewers can join, leave or fetch meanwhile.
        lock.unlock();
        std::string jpeg;
        bool made = encodeJpeg(pipeline.render(iapipe::receivedNow(), m_settings.width, m_settings.height),
                               m_settings.quality, jpeg);
        lock.lock();
        if (made) {
            m_frame = std::make_shared<const std::string>(std::move(jpeg));
            ++m_frameNumber;
            std::vector<std::function<void()>> wakes;
            for (const auto& v : m_viewers)
                if (v.second) wakes.push_back(v.second);
            lock.unlock();
            for (const auto& wake : wakes) wake();
            lock.lock();
        }
        // At the frame rate; a late frame moves the rest along.
        due += interval;
        // With 40 ms frames, a due time of 140 reached at 170 becomes 170, and the next is 210:
        // lost time, or an idle spell, is not made up in a burst.
        auto now = std::chrono::steady_clock::now();
        if (due < now) due = now;
        // join() notifies this condition too; the predicate keeps a new viewer from cutting the
        // wait short.
        m_cond.wait_until(lock, due, [this] { return m_stopping; });
        if (m_stopping) return;
    }
}

}  // namespace sensord
