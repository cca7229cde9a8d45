// The image-sensor parameter controller: the one class the camera's main
// application drives.
#ifndef SENSOR_ISENSORCONTROLLER_H
#define SENSOR_ISENSORCONTROLLER_H

#include <atomic>
#include <deque>
#include <mutex>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "GThread.h"
#include "MVMutex.h"
#include "ModuleConfigure.h"
#include "SensorApi.h"
#include "SensorTypes.h"
#include "SysConfig.h"
#include "VideoStreamModule.h"

class ISensorController;

typedef int (ISensorController::*SnsHandler)(u32 p_nKey, u32 p_nDir, void* p_pVal);

// One entry of the key-command map.
struct keycmd {
    u32 key;
    u32 ia_cmd;
    SnsHandler handler;
    char key_name[32];
    char handler_name[64];
};

// Rows of the key-command map: the keys of SensorKeys.def but the video ones.
constexpr u32 SNS_KEY_CMD_MAP_SIZE = 0
#define SNS_KEY_CMD(name, key, cmd, handler) +1
#define SNS_SCHEME_KEY(name, key) +1
#include "SensorKeys.def"
    ;

extern SNS_API keycmd* g_pKeyCmdMap;
extern SNS_API u32 g_nKeyCmdNum;
extern SNS_API std::atomic<bool> g_bShowWDRFalg;

SNS_API bool getshowWDRFalg();
SNS_API void setshowWDRFalg(bool bShow);

// Flags of m_nFlags.
enum {
    init_flag = 0x01,
    uinit_flag = 0x02,
    ready_flag = 0x04,
    reset_flag = 0x08,
    reset_last_flag = 0x10,
    switching_flag = 0x20,
};
#define SNS_TABLE_APPLY_MASK 0x38  // a whole table is being applied
#define SNS_ONE_SHOT_DROP_MASK 0x39

// Results of the window check of flush and paramCheck.
enum {
    SNS_WINDOW_START_BAD = 505,  // start time after 24:00
    SNS_WINDOW_END_BAD = 506,    // end time after 24:00
    SNS_WINDOW_ORDER_BAD = 507,  // start not before end, or no window at all
};

// Locking. Host-facing calls take m_objMutex for their whole run. The
// sensor pass never takes it (resetParameters holds it while the thread
// is stopped and while init runs a pass on the host thread); instead every
// access to the scheme tables and the scheme indices, by host calls and by
// the pass alike, happens under m_objTableMutex, a recursive lock held
// for the span of one application, read or write and never across a
// thread stop. The lock order is m_objMutex, then m_objTableMutex, then
// the lock of g_stSysConf (held only to copy the record in or out), so
// stopping the thread cannot deadlock, and a switch applies its whole
// table, with its scheme indices, before any other table access.
//
// The video module. A switch made by the sensor pass holds the table lock,
// so the notifications of its handlers are kept and reach the module only
// after the pass has released it; no lock that a host call waits for is
// held while the sensor thread is in notifyParam, and a module may take
// the application's own locks there. Handlers of such a switch take the
// notification as accepted; a refusal is reported when it arrives.
// Notifications made meanwhile by host calls queue behind them, so the
// module hears them in the order they were made. On a host thread the
// module is called inside the host's call, with m_objMutex and the table
// lock held, so a lock the module takes there comes after them: no thread
// may hold it while it calls a method that takes m_objMutex and another
// thread may be applying values. From notifyParam a module may call only
// the methods that take no lock (or only "conf"); VideoStreamModule.h says
// the same for module authors.
//
// Waits. setParamScheme and setParamMode wait in 500 ms steps, holding
// m_objMutex, while a whole table is applied (mask 0x38), and only then
// take the table lock; a switch sets and clears switching_flag under the
// table lock, so once they hold it no switch runs.
class SNS_API ISensorController {
public:
    // One line per method: the lock it takes ("table" is m_objTableMutex,
    // "conf" the lock of g_stSysConf), then what its result means. Handlers
    // and setParameters run under their caller's locks.
    ISensorController();   // none; thread object created, not started
    ~ISensorController();  // none; stops and deletes the thread (uinit first)
    ISensorController(const ISensorController&) = delete;
    ISensorController& operator=(const ISensorController&) = delete;

    // Key-command map and dispatch.
    int findFromKeyCmdMap(const keycmd* map, u32 key, keycmd& out);  // none; index of the entry (out filled), or -1
    int doIaCmd(u32 p_nKey, u32 p_nDir, void* p_pVal);               // none; what ia_ioctrl returns, 0 applied
    int doIaCmd_User(u32 p_nKey, u32 p_nDir, void* p_pVal);  // none; 0 also when dropped (mask 0x39), else doIaCmd's

    // Parameter application and cache.
    int setParameter(int key, int value, bool p_bCache);  // m_objMutex, table; 0, or minus the key its handler refused
    // table; 0 when every record was skipped, recorded or applied, else minus
    // the key of the first failing record (-1 for key 0; also before init)
    int setParameters(KeyVal* p_pKeyval, u32 p_nNum, bool p_bCache);
    bool getParameter(int p_nKey, int& p_nVal);  // m_objMutex, table; true when a value was delivered
    bool getMirrorValue(int& value);             // as getParameter for KEY_MIRROR
    // table; index of the entry, -1 when the row has no such key, -2 when
    // bAnyRow is false and the row is not a user scheme
    int setKeyValToCache(u32 row, u32 key, u32 value, bool bAnyRow);
    int getKeyValFromCache(u32 row, u32 key, u32& value);  // table; index of the entry, or -1 (value kept)
    bool isKeyValNewest(const KeyVal& stKeyVal);           // table; true when the cache row holds this value

    // Initialisation and shutdown.
    // none of the host's (table and conf inside; notifies and asks for the
    // streams with no controller lock held); always true
    bool init(const ModuleConfigure& p_objModuleConfigure);
    void uinit();            // none of the host's (table, conf inside); waits for the running pass to end
    bool resetParameters();  // m_objMutex for its whole run; true, false before init

    // Sensor thread and scheme switching.
    int sensorThread();  // table for the decision and the switch, none while notifying; always 0
    int judgeCurScheme(int& nScheme, int& nSchedule);     // table; SNS_SUCCESS, the scheme and the schedule state
    int switch_to(int p_nScheme, bool p_bForce = false);  // table; SNS_SUCCESS (failures are reported)
    int LPR_switch_to(int nScheme);                       // table; 0

    // Scheme and mode administration.
    // m_objMutex, waits in 500 ms steps, then table; false for a scheme out
    // of range or before init, else true
    bool setParamScheme(int p_nScheme);
    bool getParamScheme(int& p_nScheme);  // m_objMutex; true, the active scheme (-1 before init)
    bool setParamMode(int p_nMode);       // m_objMutex, waits in 500 ms steps, then table; true
    bool getParamMode(int& p_nMode);      // m_objMutex; true, the mode (0 manual)
    int paramCheck();                     // table; SNS_SUCCESS or SNS_WINDOW_START_BAD, _END_BAD, _ORDER_BAD
    // m_objMutex, table; SNS_SUCCESS when stored (or the factory row is
    // active, or before init), a window result when refused, -1 when the
    // file could not be replaced
    int flush();

    // Restore of stored values.
    // m_objMutex, table; SNS_SUCCESS, minus the key when refused, -1 when
    // the active table has no such key or there is none
    int restore(int p_nKey);
    bool restoreAeMode();  // none of its own (two restores); true when both modes were restored
    // m_objMutex, table; true when the stored values were applied or no
    // user scheme is active, false when the file was missing or short or a
    // value was refused
    bool resetToLastParameters();

    // Text parameter interface.
    // m_objMutex, table; as setParameters, -1 before init
    int setParameters(const std::string& p_strParameters, bool p_bCache);
    // m_objMutex per id (getParameter); false when the id list is malformed
    bool getParameters(const std::string& p_strIds, std::string& p_strOut);
    bool getAllParameters(std::string& p_strOut);  // m_objMutex, table; false before init
    // none; true when the text is "(id,...)" with at least one id
    bool parseSensorParameter(const std::string& p_strIds, std::vector<std::string>& p_vecIds);
    int SensorCheck(std::string& p_strCheck);  // none; what ia_ioctrl returns, 0 for a malformed request

    // WDR, anti-shake and image offset.
    int doHwdr(u32 p_nKey, u32 p_nDir, void* p_pVal);         // caller's; the mode notification's result
    int doDIS(u32 p_nKey, u32 p_nDir, void* p_pVal);          // caller's; doIaCmd's result
    int doImageAdjust(u32 p_nKey, u32 p_nDir, void* p_pVal);  // caller's; the notification's result
    // none held across notifyParam; the module's result, 0 without a module
    // or when the notification is queued (see Locking)
    int notifyToVideo(int key, int value);
    void setVideoStreamModule(const VideoStreamModule* p_pVideoStreamModule);  // none
    void setShowWDRFalg(bool bShow);                                           // none

    // Mirror and Beaway.
    int doMirror(u32 p_nKey, u32 p_nDir, void* p_pVal);  // caller's; doIaCmd's result
    int doBeaway(u32 p_nKey, u32 p_nDir, void* p_pVal);  // caller's; doIaCmd's result

    // Day/night thresholds and schedule.
    int doDNThr(u32 p_nKey, u32 p_nDir, void* p_pVal);   // caller's; doIaCmd's, 0 while reset_last_flag
    int doDNTime(u32 p_nKey, u32 p_nDir, void* p_pVal);  // caller's; doIaCmd's result

    // Lens, PTZ and status: no lock but "conf"; the bool results are true
    // when every library call succeeded.
    int getSensorType();                           // conf; the module id of the configuration
    int getSensorStatus();                         // none; 1 once an init has completed, else 0
    bool focusFar();                               // none; focus mode 1, then one step far
    bool focusNear();                              // none; focus mode 1, then one step near
    bool irisUp();                                 // none; exposure mode 3, then one step up
    bool irisDown();                               // none; exposure mode 3, then one step down
    bool zoomIn();                                 // none; one step
    bool zoomOut();                                // none; one step
    bool getZoomValue(int& position, int& ratio);  // none; false when the position could not be read
    bool setZoomValue(int position);               // none
    bool setPTZRunState(int state);                // none
    bool setFocusValue(int position);              // none
    bool getFocusValue(int& position);             // none; the position read
    bool setFocusMode(int mode);                   // none
    bool getFocusMode(int& mode);                  // none; the mode read
    bool getDNMode(int& state);                    // none; the day/night state read (0 day)
    bool getAFStatistic(unsigned int& statistic);  // none; the statistic read
    bool getWDR(int& mode);                        // none; the WDR mode read
    bool getCmdExecStatus(int cmd, int& status);   // none; the execution status of cmd
    bool getCameraVerInf(std::string& text);       // none; the version text
    void printDebugMsg();                          // none; does nothing

    // UI files.
    std::string getUIStyleFile();                    // m_objMutex, conf; the style, empty while down
    std::string getUICommonFile(int nLanguageId);    // m_objMutex, conf; the path, empty without a table
    std::string getUILanguageFile(int nLanguageId);  // m_objMutex, conf; the path, empty without a table

private:
    // The map entry of a key itself, or null (what findFromKeyCmdMap copies).
    static const keycmd* keyCmdEntry(const keycmd* map, u32 key);
    friend class ISensorControllerTestAccess;

    // Builds the key-command map (g_nKeyCmdNum entries, 87 filled).
    void buildKeyCmdMap();
    // Lays out nSchemeSum + 1 rows of p_nNum entries in one block, every
    // row a copy of the factory table, the factory row last.
    void setupSchemeTables(const KeyVal* p_pFctKeyVal, u32 p_nNum);
    void releaseSchemeTables();
    // True when the tables exist and row is 0 to nSchemeSum.
    bool isRowValid(u32 row) const;
    // True while the pass may switch: no whole-table application running
    // and automatic mode; read under the table lock, where both change.
    bool mayAutoSwitch() const;
    // From here the calling thread's notifications are kept (see Locking).
    void beginNoteDeferral();
    // Ends the deferral and hands the kept notifications to the module, in order.
    void deliverDeferredNotes();
    int deliverNote(int key, int value);

    MVMutex m_objMutex;
    GThread* m_pSensorThread;
    std::atomic<int> m_nLastScheme;
    std::atomic<int> m_nCurScheme;
    std::atomic<int> m_nParamMode;
    KeyVal** m_ppUserKeyVal;
    KeyVal* m_pstKeyValTmp;
    KeyVal* m_pFctKeyVal;
    u32 m_nKeyValSum;
    KeyVal* m_pLprKeyVal;
    keycmd* m_pKeyCmdMap;
    u32 m_nVersion;
    const VideoStreamModule* m_pVideoStreamModule;
    std::atomic<u32> m_nFlags;
    std::atomic<int> m_nLastSchedule;
    bool m_bLprMode;

    std::recursive_mutex m_objTableMutex;  // see Locking above

    // Notifications on their way to the video module (see Locking).
    std::mutex m_objNoteMutex;                         // guards the three below
    std::deque<std::pair<int, int>> m_dqPendingNotes;  // key, value
    std::thread::id m_idNoteDeferrer;                  // the thread whose notifications are kept
    bool m_bDeliveringNotes;                           // the kept ones are being handed over
};

#endif
