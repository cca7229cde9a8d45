// sensorctl calls the tools' shared code (tools/common) by its plain names.
#ifndef SENSORCTL_SHAREDNAMES_H
#define SENSORCTL_SHAREDNAMES_H

namespace sensorops {}

namespace sensorctl {
using namespace sensorops;
}

#endif
