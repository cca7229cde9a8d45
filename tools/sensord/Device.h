// One controller on one device folder, run as the camera's main
// application runs it: init from the folder's module configuration, the
// sensor thread switching schemes, a simulated video module; uinit at the
// end. Every call into the controller goes through here.
#ifndef SENSORD_DEVICE_H
#define SENSORD_DEVICE_H

#include <atomic>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "ChangeLock.h"
#include "DeviceCatalog.h"
#include "ISensorController.h"
#include "LocalOperations.h"
#include "ModuleConfigure.h"
#include "Options.h"
#include "SimVideoModule.h"

namespace sensord {

// The tools' video module, telling sensord of every notification: a
// value set, or a scheme the sensor thread applied.
class NotifiedVideo : public sensorops::SimVideoModule {
public:
    explicit NotifiedVideo(const std::vector<int>& frameRates) : sensorops::SimVideoModule(frameRates) {}
    int notifyParam(int key, int value) const override;
    // Set before init; the listener must not block.
    void onNotify(std::function<void()> listener) { m_listener = std::move(listener); }

private:
    std::function<void()> m_listener;
};

// A value of a scheme row that differs from the row's file.
struct Unsaved {
    int scheme;
    u32 key;
    int value;
    bool stored;  // false: the file is missing or short
    int storedValue;
};

class Device : public sensorops::ControllerHost {
public:
    explicit Device(const Options& options);
    ~Device();
    Device(const Device&) = delete;
    Device& operator=(const Device&) = delete;

    // Device root, module configuration, init. False after a one-line
    // report in error.
    bool open(std::string& error);
    void close();

    ISensorController& controller() override { return m_controller; }
    const sensorops::SystemFacts& facts() const override { return m_facts; }
    // The image-algorithm calls of the calling thread (other threads' calls
    // are theirs: the sensor thread runs beside every request).
    void libraryCalls(unsigned long& calls, unsigned long& refusals, int& lastRefusal) override;
    // Named in the log at the start.
    bool fileDamaged(int scheme) override;
    // Tells the listener (set before the server runs; it must not block).
    void lensMoved(const sensorops::Lens& lens) override;
    void onLensMoved(std::function<void(const sensorops::Lens&)> listener) { m_lensListener = std::move(listener); }
    // The operations on this controller.
    sensorops::Operations& operations() { return m_ops; }
    NotifiedVideo& video() { return m_video; }

    // Shared by the requests that change the controller's state, held
    // alone by a flush and its check.
    ChangeLock& changeLock() { return m_changeLock; }
    // Brackets a request that changes state: while one runs, every reader
    // of the catalog gets it built afresh.
    void changeBegins();
    void changeEnds();

    // The catalog, kept: its values read again after a change (a request,
    // or what catalogChanged() reports), built again when the style may
    // have moved or another scheme is current.
    bool readCatalog(sensorops::DeviceCatalog& catalog, std::string& error) override;
    // The kept catalog's controls of the keys.
    bool readControls(const std::vector<u32>& keys, std::vector<sensorops::Control>& controls,
                      std::string& error) override;
    // The controls as the style describes them (types, ranges, choices),
    // to check values against; their values may be older. Kept until
    // catalogChanged(true).
    // Null when the style does not parse, with the reason in error.
    std::shared_ptr<const std::vector<sensorops::Control>> styleControls(std::string& error);
    // Values, files or the scheme moved; styleToo: what the style's ranges
    // may follow too (the scheme, the mode, day or night).
    void catalogChanged(bool styleToo);
    const std::string& root() const { return m_strRoot; }

    int schemeSum() const;
    int currentScheme();
    int mode();
    // The catalog now: style, current table, its file (through the
    // tools' shared catalog).
    bool catalog(sensorops::DeviceCatalog& out, std::string& error);
    // A control as the style described it at init (labels, order), or null.
    const sensorops::Control* control(u32 key) const;
    // "Brightness (34)".
    std::string label(u32 key) const;
    // The keys of a table, each once, in table order.
    const std::vector<u32>& keys() const { return m_keys; }
    // A value of a row (0 to schemeSum); false when the key is not there.
    bool rowValue(int row, u32 key, int& value);
    // Values of the user rows that their files do not hold.
    std::vector<Unsaved> unsaved();
    // The keys of one scheme whose values its file does not hold.
    std::vector<u32> unsavedKeys(int scheme);
    std::string schemeFile(int scheme) const;

private:
    bool prepareRoot(std::string& error);
    void readTableKeys();
    void findDamagedSchemes();
    void unsavedIn(int scheme, std::vector<Unsaved>& out);

    Options m_options;
    NotifiedVideo m_video;  // outlives the controller that points at it
    ISensorController m_controller;
    sensorops::LocalOperations m_ops;
    sensorops::SystemFacts m_facts;
    std::function<void(const sensorops::Lens&)> m_lensListener;
    std::vector<int> m_damagedSchemes;
    std::string m_strRoot;
    std::vector<sensorops::Control> m_controls;  // as at init
    std::vector<u32> m_tableKeys;                // every entry of a table, in order
    std::vector<u32> m_keys;                     // each key once
    bool m_bOpen = false;
    ChangeLock m_changeLock;
    std::mutex m_catalogMutex;  // the kept catalog and controls
    sensorops::DeviceCatalog m_catalog;
    bool m_bCatalogKept = false;
    unsigned long m_nCatalogGeneration = 0;
    std::shared_ptr<const std::vector<sensorops::Control>> m_styleControls;
    std::atomic<unsigned long> m_nGeneration{0};    // moves at every change
    std::atomic<int> m_nChanging{0};                // requests changing state now
    std::atomic<bool> m_bStyleMoved{false};         // for the style's controls
    std::atomic<bool> m_bCatalogStyleMoved{false};  // for the kept catalog
};

// One request that changes the controller's state, as every server of
// sensord runs it: beside other changes, or alone when it stores (a flush,
// a reset), with the catalog read afresh while it runs.
class ChangeScope {
public:
    ChangeScope(Device& device, bool stores);
    ~ChangeScope();
    ChangeScope(const ChangeScope&) = delete;
    ChangeScope& operator=(const ChangeScope&) = delete;

private:
    Device& m_device;
    bool m_bStores;
};

}  // namespace sensord

#endif
