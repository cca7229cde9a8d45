// The host's video module as the controller sees it.
#ifndef PLATFORM_VIDEOSTREAMMODULE_H
#define PLATFORM_VIDEOSTREAMMODULE_H

#include <vector>

class AVStreamParam {
public:
    AVStreamParam() : m_nFrameRate(0) {}
    explicit AVStreamParam(int frameRate) : m_nFrameRate(frameRate) {}
    int getFrameRate() const { return m_nFrameRate; }
    void setFrameRate(int fps) { m_nFrameRate = fps; }

private:
    int m_nFrameRate;
};

// The two operations come first in the table of virtual functions, in this
// order, as the host's module lays them out; the destructor follows them.
class VideoStreamModule {
public:
    // Appends one AVStreamParam per stream.
    virtual void getStreamParams(std::vector<AVStreamParam>& streams) const = 0;
    // 0 when the module accepts the change.
    virtual int notifyParam(int key, int value) const = 0;
    virtual ~VideoStreamModule() {}
};

#endif
