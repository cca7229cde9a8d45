/*
 * Each reader turns the text of one option into the caller's typed field and answers with a
 * message when it refuses; where there is a given flag, it is raised only after the value was
 * accepted.
 */
#include "OptionReaders.h"

#include "Numbers.h"

namespace sensorops {

std::string readFolderOption(const std::string& v, std::string& folder) {
    if (v.empty()) return "empty folder name";
    folder = v;
    return "";
}

std::string readDetailOption(const std::string& v, bool& given, std::string& detail) {
    // A text of 511 characters still fits, 512 do not; an empty one is accepted, and given then
    // tells it from an absent option.
    if (v.size() > MAX_DETAIL_LENGTH)
        return "text of " + std::to_string(v.size()) + " characters, at most " + std::to_string(MAX_DETAIL_LENGTH) +
               " fit";
    given = true;
    detail = v;
    return "";
}

std::string readModuleIdOption(const std::string& v, bool& given, int& id) {
    int32_t number = 0;
    if (!parseInt32(v, number)) return "'" + v + "' is not a number";
    given = true;
    id = number;
    return "";
}

std::string readFpsOption(const std::string& v, bool& given, std::vector<int>& rates) {
    if (!parseFrameRates(v, rates)) return "'" + v + "' is not a list of frame rates 1 to 1000, e.g. 25,30";
    given = true;
    return "";
}

std::string readTimeOption(const std::string& v, bool& given, int& hour, int& minute) {
    if (!parseClockTime(v, hour, minute)) return "'" + v + "' is not a time HH:MM (00:00 to 23:59)";
    given = true;
    return "";
}

}  // namespace sensorops
