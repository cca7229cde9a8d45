/*
 * Appends one stream per configured frame rate to the caller's list and answers each notification
 * with 0, observer or not.
 */
#include "SimVideoModule.h"

namespace sensorops {

void SimVideoModule::getStreamParams(std::vector<AVStreamParam>& streams) const {
    for (int fps : m_frameRates) streams.push_back(AVStreamParam(fps));
}

int SimVideoModule::notifyParam(int key, int value) const {
    if (m_observer != nullptr) m_observer(key, value);
    return 0;
}

}  // namespace sensorops
