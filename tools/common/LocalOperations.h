// The operations on a controller in this process.
#ifndef TOOLS_COMMON_LOCALOPERATIONS_H
#define TOOLS_COMMON_LOCALOPERATIONS_H

#include <string>

#include "ISensorController.h"
#include "Operations.h"

namespace sensorops {

// What a tool knows about its controller beyond the controller's calls.
class ControllerHost {
public:
    virtual ~ControllerHost() = default;
    virtual ISensorController& controller() = 0;
    // The catalog, read for the tool itself (a tool that traces the
    // library's calls leaves these reads out of its trace).
    virtual bool readCatalog(DeviceCatalog& catalog, std::string& error);
    // Calls that reached the image-algorithm library so far, those of them
    // it refused and the last refusal's result; false where nobody counts.
    virtual bool libraryCalls(unsigned long& calls, unsigned long& refusals, int& lastRefusal);
    // Whether the scheme's file was found damaged at the start.
    virtual bool fileDamaged(int scheme);
};

class LocalOperations : public Operations {
public:
    explicit LocalOperations(ControllerHost& host) : m_host(host) {}

    Outcome status(Status& out) override;
    Outcome current(Current& out) override;
    Outcome catalog(DeviceCatalog& out) override;
    Outcome get(u32 key, Value& out) override;
    Outcome set(u32 key, int32_t value, bool cache, Applied& out) override;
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

private:
    ISensorController& ctl() { return m_host.controller(); }
    int currentScheme();
    ControllerHost& m_host;
};

int schemeSum();

// Every user scheme's window as the sensor thread sees it (the tables in memory).
std::vector<Window> schemeWindows(ISensorController& ctl, int schemes);
// The current scheme's window as applied.
Window appliedWindow(ISensorController& ctl);

}  // namespace sensorops

#endif
