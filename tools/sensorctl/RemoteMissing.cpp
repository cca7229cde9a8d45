// Built without cpp-httplib (the cross build): --connect is refused at the start.
#include "Remote.h"

namespace sensorctl {

std::unique_ptr<Remote> makeRemote(const Options&) { return nullptr; }

}  // namespace sensorctl
