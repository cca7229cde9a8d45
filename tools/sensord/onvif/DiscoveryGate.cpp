#include "DiscoveryGate.h"

#include <algorithm>

namespace onvif {

DiscoveryGate::DiscoveryGate(unsigned perSecond) : m_nPerSecond(perSecond), m_fTokens(perSecond) {}

bool DiscoveryGate::seen(const std::string& messageId) const {
    return std::find(m_recent.begin(), m_recent.end(), messageId) != m_recent.end();
}

bool DiscoveryGate::admit(const std::string& messageId, size_t size, long long nowMs) {
    if (size > kMaxAnswer || seen(messageId)) return false;
    // A clock read before the last one (never on a monotonic clock) adds
    // nothing.
    if (m_nLastMs >= 0 && nowMs > m_nLastMs)
        m_fTokens = std::min<double>(m_nPerSecond, m_fTokens + (nowMs - m_nLastMs) * m_nPerSecond / 1000.0);
    if (m_nLastMs < 0 || nowMs > m_nLastMs) m_nLastMs = nowMs;
    if (m_fTokens < 1.0) return false;
    m_fTokens -= 1.0;
    // Only what was answered: a client's repeat of a message held back
    // here may still get its one answer.
    m_recent.push_back(messageId);
    if (m_recent.size() > kRememberedMessages) m_recent.pop_front();
    return true;
}

}  // namespace onvif
