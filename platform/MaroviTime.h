// A span of time to wait.
#ifndef PLATFORM_MAROVITIME_H
#define PLATFORM_MAROVITIME_H

class MaroviTime {
public:
    MaroviTime(long seconds, long microseconds);
    long seconds() const { return m_nSeconds; }
    long microseconds() const { return m_nMicroseconds; }
    long long totalMicroseconds() const;

    // Blocks the calling thread for the span (see host/HostClock.h for the
    // test modes). On a GThread a stop request ends the wait early.
    static void wait(const MaroviTime& span);

private:
    long m_nSeconds;
    long m_nMicroseconds;
};

#endif
