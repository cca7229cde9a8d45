// One controller on one device folder, brought up on first use: device
// root, module configuration, simulated video streams, clock, tracing and
// init; uinit when the session ends.
//
// The library's sensor thread is held before its first wait for as long
// as the controller runs, so that every run of sensorctl is reproducible;
// the passes that switch schemes by the clock are run by the "day" command
// on the calling thread instead.
#ifndef SENSORCTL_SESSION_H
#define SENSORCTL_SESSION_H

#include <string>
#include <vector>

#include "DeviceCatalog.h"
#include "ISensorController.h"
#include "LocalOperations.h"
#include "ModuleConfigure.h"
#include "Options.h"
#include "SharedNames.h"
#include "SimVideoModule.h"

namespace sensorctl {

class Session : public sensorops::ControllerHost {
public:
    explicit Session(const Options& options);
    ~Session();
    Session(const Session&) = delete;
    Session& operator=(const Session&) = delete;

    // Brings the controller up unless it runs already; false (after its
    // one-line report) when the device folder cannot be used.
    bool open();
    bool isOpen() const { return m_bOpen; }
    // uinit, when the controller runs.
    void close();

    ISensorController& controller() override { return m_controller; }
    const SystemFacts& facts() const override { return m_facts; }
    // The operations on this controller.
    sensorops::Operations& operations() { return m_ops; }
    const Options& options() const { return m_options; }

    // Tracing of library calls and video notifications, on or off.
    void setTrace(bool on);
    bool trace() const;

    // Calls that reached the image-algorithm library so far (traced or not),
    // those of them it refused, and the result of the last refusal.
    void libraryCalls(unsigned long& calls, unsigned long& refusals, int& lastRefusal) override;

    // The controls of the current scheme (the controller runs), read
    // without tracing.
    bool readCatalog(DeviceCatalog& catalog, std::string& error) override;
    bool readControls(const std::vector<u32>& keys, std::vector<Control>& controls, std::string& error) override;
    // The factory table's keys in table order, as read at the start, with
    // the factory values.
    std::vector<KeyVal> factoryTable();

    // Once per run: the warning about changes that no flush stored.
    bool unsavedWarned() const { return m_bUnsavedWarned; }
    void setUnsavedWarned() { m_bUnsavedWarned = true; }
    // The scheme's file is damaged (named at open).
    bool fileDamaged(int scheme) override;
    // One run of sensorctl shows its own moves: no one else to tell.
    void lensMoved(const Lens&) override {}

private:
    bool prepareDeviceRoot();
    // What init will find: whether scheme files exist and the version file is current.
    void lookAtFilesBeforeInit();
    // Names damaged scheme files and a version file that init could not
    // write or that made init rebuild every scheme.
    void checkFilesAfterInit();
    // Every scheme file holds exactly the table of these keys, in their order.
    bool schemeFilesHold(const std::vector<u32>& keys);

    Options m_options;
    SimVideoModule m_video;  // outlives the controller that points at it
    ISensorController m_controller;
    sensorops::LocalOperations m_ops;
    SystemFacts m_facts;
    std::vector<u32> m_tableKeys;  // the factory table's keys at the start, in table order
    bool m_bOpen;
    bool m_bUnsavedWarned = false;
    bool m_bHadSchemeFiles = false;
    bool m_bHadVersionFile = false;
    std::string m_strVersionBefore;  // the version file's bytes before init
    std::vector<int> m_damagedSchemes;
};

// A new folder "<prefix>.XXXXXX" under tempBase(), removed with all it
// holds by remove() or at the latest when this goes; path() is "" when the
// folder could not be made.
class TempFolder {
public:
    explicit TempFolder(const std::string& prefix);
    ~TempFolder() { remove(); }
    TempFolder(const TempFolder&) = delete;
    TempFolder& operator=(const TempFolder&) = delete;

    const std::string& path() const { return m_strPath; }
    void remove();

private:
    std::string m_strPath;
};

// $TMPDIR, else /tmp.
std::string tempBase();

// Removes a folder with all it holds, quietly.
void removeFolder(const std::string& folder);

// Copies the sample device tree into a new folder; false after its report.
bool seedDeviceFolder(const std::string& sampleTree, const std::string& folder);

// The sample device tree: --sample, else $SENSORCTL_SAMPLE_TREE, else the
// one installed with sensorctl (../share/sensorctl/device from the
// program's folder), else the one of the source tree it was built from.
std::string sampleTreePath(const Options& options);

}  // namespace sensorctl

#endif
