// sensord's own lines, on standard error: "sensord: <text>".
#ifndef SENSORD_LOG_H
#define SENSORD_LOG_H

#include <string>

namespace sensord {

void logLine(const std::string& text);

}  // namespace sensord

#endif
