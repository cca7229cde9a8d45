/*
 * Describes the camera's event topics and builds their messages and XML. One table holds each
 * topic's path, kind and data items; topicSetXml() advertises it to clients, and message() takes
 * from it whether a topic is a property. The builders at the end turn camera values into an
 * EventMessage, which notificationXml() later writes into an answer. Nothing checks a builder's
 * item names against the table, so a change to one needs the same change in the other.
 */
#include "EventTopics.h"

#include "Soap.h"

namespace onvif {

// Bound to the prefix sns in kEventNamespaces below; the two must stay equal, or clients would see
// topics in one namespace and have filters matched against another.
const char kNsTopics[] = "urn:sensord:topics";
const char kTopicDialectSet[] = "http://www.onvif.org/ver10/tev/topicExpression/ConcreteSet";
const char kTopicDialectConcrete[] = "http://docs.oasis-open.org/wsn/t-1/TopicExpression/Concrete";
// Starts with a blank because it is put straight after an element's name. The tt prefix used
// further down isn't among these, so an enclosing element has to declare it.
const char kEventNamespaces[] =
    " xmlns:tev=\"http://www.onvif.org/ver10/events/wsdl\" xmlns:wsnt=\"http://docs.oasis-open.org/wsn/b-2\""
    " xmlns:wstop=\"http://docs.oasis-open.org/wsn/t-1\" xmlns:wsa5=\"http://www.w3.org/2005/08/addressing\""
    " xmlns:sns=\"urn:sensord:topics\" xmlns:xs=\"http://www.w3.org/2001/XMLSchema\"";

namespace {

const char kSourceToken[] = "video_source_0";

struct Item {
    const char* name;
    const char* type;
};

// Every topic: its path below the namespace, whether it is a state, and
// its data items (the source is always the video source).
struct Topic {
    const char* path;
    bool property;
    std::vector<Item> data;
};

// Topics with the same first segment must stand next to each other, since topicSetXml() closes a
// segment's element as soon as another begins. Each path has exactly one slash.
const Topic kTopics[] = {
    {"ImagingSettings/Changed", false, {{"Scheme", "xs:int"}, {"Parameters", "xs:string"}}},
    {"DayNight/State", true, {{"IsNight", "xs:boolean"}}},
    {"Scheme/Current", true, {{"Scheme", "xs:int"}, {"Preset", "tt:ReferenceToken"}, {"Mode", "xs:string"}}},
    {"Store/Done", false, {{"Operation", "xs:string"}, {"Scheme", "xs:int"}}},
};

std::string itemsXml(const char* tag, const Items& items) {
    std::string out = std::string("<tt:") + tag + ">";
    for (const auto& i : items)
        out += "<tt:SimpleItem Name=\"" + escapeXml(i.first) + "\" Value=\"" + escapeXml(i.second) + "\"/>";
    return out + "</tt:" + tag + ">";
}

// The source item is fixed here and has to match the one message() fills in.
std::string descriptionXml(const Topic& t) {
    std::string out = std::string("<tt:MessageDescription IsProperty=\"") + (t.property ? "true" : "false") +
                      "\"><tt:Source><tt:SimpleItemDescription Name=\"VideoSourceToken\" "
                      "Type=\"tt:ReferenceToken\"/></tt:Source><tt:Data>";
    for (const Item& i : t.data)
        out += std::string("<tt:SimpleItemDescription Name=\"") + i.name + "\" Type=\"" + i.type + "\"/>";
    return out + "</tt:Data></tt:MessageDescription>";
}

EventMessage message(const char* path, const char* operation, time_t utc, Items data) {
    EventMessage m;
    m.topic = std::string("sns:") + path;
    // A path that isn't in the table leaves property at false.
    for (const Topic& t : kTopics)
        if (std::string(t.path) == path) m.property = t.property;
    m.operation = operation;
    m.utc = utc;
    m.source = {{"VideoSourceToken", kSourceToken}};
    m.data = std::move(data);
    return m;
}

}  // namespace

std::string utcText(time_t t) {
    struct tm tm;
    gmtime_r(&t, &tm);
    // A four-digit year makes 20 characters and the closing zero, so 32 is enough.
    char buf[32];
    strftime(buf, sizeof(buf), "%Y-%m-%dT%H:%M:%SZ", &tm);
    return buf;
}

std::string topicSetXml() {
    // Topics of one first segment share its element.
    std::string out = "<wstop:TopicSet>";
    std::string open;
    for (const Topic& t : kTopics) {
        std::string path = t.path;
        // "DayNight/State" gives head "DayNight" and leaf "State".
        std::string head = path.substr(0, path.find('/')), leaf = path.substr(path.find('/') + 1);
        if (head != open) {
            if (!open.empty()) out += "</sns:" + open + ">";
            out += "<sns:" + head + ">";
            open = head;
        }
        out += "<sns:" + leaf + " wstop:topic=\"true\">" + descriptionXml(t) + "</sns:" + leaf + ">";
    }
    // The loop closes a segment only when the next one starts, so the last is still open here.
    if (!open.empty()) out += "</sns:" + open + ">";
    return out + "</wstop:TopicSet>";
}

std::string notificationXml(const EventMessage& m) {
    std::string attrs = "UtcTime=\"" + utcText(m.utc) + "\"";
    // Events that are no property have an empty operation and go out without the attribute.
    if (!m.operation.empty()) attrs += " PropertyOperation=\"" + m.operation + "\"";
    return std::string("<wsnt:NotificationMessage><wsnt:Topic Dialect=\"") + kTopicDialectSet + "\">" +
           escapeXml(m.topic) + "</wsnt:Topic><wsnt:Message><tt:Message " + attrs + ">" + itemsXml("Source", m.source) +
           itemsXml("Data", m.data) + "</tt:Message></wsnt:Message>" + "</wsnt:NotificationMessage>";
}

std::string presetTokenOf(int scheme, int schemeSum) {
    if (scheme < 0) return "";
    // With a schemeSum of 8, scheme 3 is "scheme_3" and scheme 8, one past the numbered ones, is
    // "factory".
    return scheme == schemeSum ? "factory" : "scheme_" + std::to_string(scheme);
}

EventMessage dayNightMessage(int dayNight, const char* operation, time_t utc) {
    // Any value but 1 reads as day, a negative one too; stateMessages() leaves those out
    // beforehand.
    return message("DayNight/State", operation, utc, {{"IsNight", dayNight == 1 ? "true" : "false"}});
}

EventMessage schemeMessage(const CameraState& s, const char* operation, time_t utc) {
    return message("Scheme/Current", operation, utc,
                   {{"Scheme", std::to_string(s.scheme)},
                    {"Preset", presetTokenOf(s.scheme, s.schemeSum)},
                    {"Mode", s.mode == 0 ? "Manual" : "Automatic"}});
}

std::vector<EventMessage> stateMessages(const CameraState& s, const char* operation, time_t utc) {
    std::vector<EventMessage> out;
    // A negative value yields no message, so the result may hold two, one or none.
    if (s.dayNight >= 0) out.push_back(dayNightMessage(s.dayNight, operation, utc));
    if (s.scheme >= 0) out.push_back(schemeMessage(s, operation, utc));
    return out;
}

EventMessage settingsChangedMessage(int scheme, const std::vector<unsigned>& keys, time_t utc) {
    std::string list;
    // Keys 3, 7 and 12 become "3,7,12"; no keys give an empty value.
    for (unsigned k : keys) list += (list.empty() ? "" : ",") + std::to_string(k);
    return message("ImagingSettings/Changed", "", utc, {{"Scheme", std::to_string(scheme)}, {"Parameters", list}});
}

EventMessage storedMessage(const std::string& operation, int scheme, time_t utc) {
    // The operation given here is a data item. The message's own operation stays empty, as this
    // topic is no property.
    return message("Store/Done", "", utc, {{"Operation", operation}, {"Scheme", std::to_string(scheme)}});
}

}  // namespace onvif
