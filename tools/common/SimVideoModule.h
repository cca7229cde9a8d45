// The host's video module as the tools simulate it: streams at the frame
// rates given (--fps); every notification is accepted, and shown to an
// observer where the tool has one.
#ifndef TOOLS_COMMON_SIMVIDEOMODULE_H
#define TOOLS_COMMON_SIMVIDEOMODULE_H

#include <vector>

#include "VideoStreamModule.h"

namespace sensorops {

class SimVideoModule : public VideoStreamModule {
public:
    typedef void (*NotifyObserver)(int key, int value);

    explicit SimVideoModule(const std::vector<int>& frameRates, NotifyObserver observer = nullptr)
        : m_frameRates(frameRates), m_observer(observer) {}
    void getStreamParams(std::vector<AVStreamParam>& streams) const override;
    int notifyParam(int key, int value) const override;

private:
    std::vector<int> m_frameRates;
    NotifyObserver m_observer;
};

}  // namespace sensorops

#endif
