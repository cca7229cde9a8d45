// The camera's event topics as one table: what each says, whether it is a
// property (a state, sent as Initialized on subscription), and its items.
// Builds the topic set, the notification messages and the messages of
// each change. Knows nothing of sensord.
#ifndef SENSORD_ONVIF_EVENTTOPICS_H
#define SENSORD_ONVIF_EVENTTOPICS_H

#include <time.h>

#include <string>
#include <vector>

#include "Camera.h"
#include "EventBroker.h"

namespace onvif {

extern const char kNsTopics[];         // the camera's topic namespace, prefix "sns"
extern const char kTopicDialectSet[];  // ONVIF's ConcreteSet
extern const char kTopicDialectConcrete[];

// The namespace declarations the event answers need, as attributes.
extern const char kEventNamespaces[];

std::string topicSetXml();
std::string notificationXml(const EventMessage& m);
std::string utcText(time_t t);

// The properties of the state, as Initialized (subscription, a
// synchronisation point) or Changed.
std::vector<EventMessage> stateMessages(const CameraState& s, const char* operation, time_t utc);
EventMessage dayNightMessage(int dayNight, const char* operation, time_t utc);
EventMessage schemeMessage(const CameraState& s, const char* operation, time_t utc);
EventMessage settingsChangedMessage(int scheme, const std::vector<unsigned>& keys, time_t utc);
EventMessage storedMessage(const std::string& operation, int scheme, time_t utc);

// The preset token of a scheme, as the Imaging service names it.
std::string presetTokenOf(int scheme, int schemeSum);

}  // namespace onvif

#endif
