// The operations' results as sensord's API writes them in JSON: one shape,
// written by the daemon and read by its HTTP client.
#ifndef TOOLS_COMMON_APIJSON_H
#define TOOLS_COMMON_APIJSON_H

#include <string>

#include <nlohmann/json.hpp>

#include "Operations.h"

namespace sensorops {

// The HTTP status of a refusal, and the kind of refusal an answer's status says.
int httpStatus(Fault fault);
Fault faultOfStatus(int status);

// The status' fields (sensord adds its clock and events to them).
nlohmann::json statusToJson(const Status& status);
bool statusFromJson(const nlohmann::json& body, Status& status, std::string& error);

// {"scheme", "factory", "schemeFile", "params": [...], "fileFault"}.
nlohmann::json catalogToJson(const DeviceCatalog& catalog);
bool catalogFromJson(const nlohmann::json& body, DeviceCatalog& catalog, std::string& error);

// {"key", "value", "inTable", "notApplied"}, and "pipeline" where the
// library's own value is known.
nlohmann::json valueToJson(u32 key, const Value& value);
bool valueFromJson(const nlohmann::json& body, Value& value);

// {"held", "inTable", "alreadyApplied", "sent"}, one per key of a set.
nlohmann::json appliedToJson(const Applied& applied);
bool appliedFromJson(const nlohmann::json& body, Applied& applied);

// A flush's answer: {"scheme", "file"}, and "replacedSince": true where
// another process has replaced the file since. The factory table has its
// own answer (409).
nlohmann::json storedToJson(const Stored& stored);
void storedFromJson(const nlohmann::json& body, Stored& stored);

// The check's refusal of a set: {"check": "out-of-range", "key", "value",
// "allowed"}; ValueCheck::None from anything else.
nlohmann::json refusalToJson(const ValueRefusal& refusal);
ValueRefusal refusalFromJson(const nlohmann::json& body);

// {"zoom": {"position", "ratio"}, "focus"}.
nlohmann::json lensToJson(const Lens& lens);
bool lensFromJson(const nlohmann::json& body, Lens& lens);

// {"scheme", "table": [[KEY, VALUE], ...]} in table order.
nlohmann::json tableToJson(int scheme, const std::vector<KeyVal>& table);
bool tableFromJson(const nlohmann::json& body, std::vector<KeyVal>& table);

// The clock line of a status ("07:55", "07:55 (virtual, 60x)"); false with
// error when its fields have other types.
bool clockFromJson(const nlohmann::json& status, std::string& text, std::string& error);

// The result of one key of a set ({"applied": {"KEY": {...}}}).
bool appliedOfKey(const nlohmann::json& body, u32 key, Applied& applied);

// An object field, or an empty object when it is missing or of another type.
const nlohmann::json& objectField(const nlohmann::json& body, const char* field);
// An integer field, or fallback when it is missing or of another type.
int intField(const nlohmann::json& body, const char* field, int fallback = -1);
std::string textField(const nlohmann::json& body, const char* field);

}  // namespace sensorops

#endif
