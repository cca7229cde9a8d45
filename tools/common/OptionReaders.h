// The readers of the options both tools have: the device folder, the
// sample tree, the module's detail text and id, the frame rates and the
// time of day. Each gives "" when the value fits, else why not.
#ifndef TOOLS_COMMON_OPTIONREADERS_H
#define TOOLS_COMMON_OPTIONREADERS_H

#include <string>
#include <vector>

namespace sensorops {

// The longest detail text a module configuration holds.
enum { MAX_DETAIL_LENGTH = 511 };

std::string readFolderOption(const std::string& value, std::string& folder);
std::string readDetailOption(const std::string& value, bool& given, std::string& detail);
std::string readModuleIdOption(const std::string& value, bool& given, int& id);
std::string readFpsOption(const std::string& value, bool& given, std::vector<int>& rates);
std::string readTimeOption(const std::string& value, bool& given, int& hour, int& minute);

}  // namespace sensorops

#endif
