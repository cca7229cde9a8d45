// The operations on a controller in this process.
#ifndef TOOLS_COMMON_LOCALOPERATIONS_H
#define TOOLS_COMMON_LOCALOPERATIONS_H

#include <string>

#include "ISensorController.h"
#include "Operations.h"

namespace sensorops {

// What the tools need of the library's system configuration. A reset
// re-runs init, which rewrites the configuration, and the scheme count and
// the device type have no accessor that takes the library's lock: they are
// read once, right after the first init and before any other thread calls
// the controller, and kept.
struct SystemFacts {
    int schemeSum = 0;          // user schemes; the factory table is row schemeSum
    int deviceType = 0;         // DEVICE_TYPE_CAMERA, _DOME, ...
    bool licencePlate = false;  // init fills scheme 1 with a licence-plate camera's night settings
};
SystemFacts readSystemFacts();

// What a tool knows about its controller beyond the controller's calls.
// Every hook is required, so that two tools cannot differ by a default.
class ControllerHost {
public:
    virtual ~ControllerHost() = default;
    virtual ISensorController& controller() = 0;
    // As read after the first init.
    virtual const SystemFacts& facts() const = 0;
    // The catalog, read for the tool itself (a tool that traces the
    // library's calls leaves these reads out of its trace).
    virtual bool readCatalog(DeviceCatalog& catalog, std::string& error) = 0;
    // The controls of the keys only, as the catalog gives their types,
    // ranges and choices (values not read), read as readCatalog is: what a
    // check of values needs.
    virtual bool readControls(const std::vector<u32>& keys, std::vector<Control>& controls, std::string& error) = 0;
    // Calls that reached the image-algorithm library so far, those of them
    // it refused and the last refusal's result.
    virtual void libraryCalls(unsigned long& calls, unsigned long& refusals, int& lastRefusal) = 0;
    // Whether the scheme's file was found damaged at the start.
    virtual bool fileDamaged(int scheme) = 0;
    // The lens moved (a step or a move, from any client), to the positions
    // read after it.
    virtual void lensMoved(const Lens& lens) = 0;
};

class LocalOperations : public Operations {
public:
    explicit LocalOperations(ControllerHost& host) : m_host(host) {}

    Outcome status(Status& out) override;
    Outcome current(Current& out) override;
    Outcome catalog(DeviceCatalog& out) override;
    Outcome get(u32 key, Value& out) override;
    using Operations::set;
    Outcome set(const std::vector<KeyVal>& values, const SetFlags& flags, std::vector<Applied>& out) override;
    Outcome flush(Stored& out) override;
    Outcome reset(int& scheme) override;
    Outcome restore(u32 key, int32_t& value) override;
    Outcome restoreLast(Stored& out) override;
    Outcome setScheme(int scheme, int& current) override;
    Outcome setMode(int mode, int& current) override;
    Outcome lens(Axis axis, Lens& out) override;
    Outcome lensStep(const std::string& step, Lens& out) override;
    Outcome lensMove(Axis axis, int position, Lens& out) override;
    Outcome style(std::string& text) override;
    Outcome schemeTable(int scheme, std::vector<KeyVal>& out) override;

private:
    ISensorController& ctl() { return m_host.controller(); }
    int schemeSum() const { return m_host.facts().schemeSum; }
    int currentScheme();
    // Checks the values against the catalog; a refusal names the first one refused.
    Outcome checkValues(const std::vector<KeyVal>& values);
    Outcome setOne(const KeyVal& kv, bool cache, Applied& out);
    std::vector<KeyVal> rowOf(int scheme, const std::vector<KeyVal>& factory);
    static std::string fileFaultAgainst(int scheme, const std::vector<KeyVal>& row);
    ControllerHost& m_host;
};

// The check of one value against the controls of the catalog.
ValueRefusal checkValue(const std::vector<Control>& controls, u32 key, int32_t value);

// Every user scheme's window as the sensor thread sees it (the tables in memory).
std::vector<Window> schemeWindows(ISensorController& ctl, int schemes);
// The current scheme's window as applied.
Window appliedWindow(ISensorController& ctl);

}  // namespace sensorops

#endif
