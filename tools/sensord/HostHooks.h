// The development machine's hooks of our host platform (device root,
// virtual clock), included here only.
#ifndef SENSORD_HOSTHOOKS_H
#define SENSORD_HOSTHOOKS_H

#include "DeviceRoot.h"
#include "HostClock.h"

#endif
