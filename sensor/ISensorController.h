// The image-sensor parameter controller: the one class the camera's main
// application drives.
#ifndef SENSOR_ISENSORCONTROLLER_H
#define SENSOR_ISENSORCONTROLLER_H

#include <atomic>
#include <mutex>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "GThread.h"
#include "MVMutex.h"
#include "ModuleConfigure.h"
#include "SensorApi.h"
#include "SensorCallLock.h"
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
// The controller's marks of keys the library may hold otherwise than the
// cache row: one bit per key below SNS_UNAPPLIED_KEY_END (every key the map
// sends), one for the keys above.
constexpr u32 SNS_UNAPPLIED_KEY_END = 0xa01;
constexpr u32 SNS_UNAPPLIED_WORD_NUM = (SNS_UNAPPLIED_KEY_END + 1 + 31) / 32;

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
// The video module. No pass, on the sensor thread or in init, holds a
// controller lock in notifyParam: a switch keeps the notifications of its
// handlers and hands them over after its table, once it has released the
// table lock (its handlers take a kept notification as accepted; a refusal
// is reported when it arrives). A WDR change of a switch is announced,
// (KEY_WDR_CHANGE_STATE, 0) and the new mode, before the table lock is
// taken, and closed, (KEY_WDR_CHANGE_STATE, 1), after the table; when the
// switch it announced is not made (the host changed the mode or the
// schemes meanwhile), the mode the library holds is sent before the close.
// A host call notifies inside the call that made the change, with
// m_objMutex and the table lock held, and returns the module's own answer
// without waiting for a notification of the pass; the two may be in
// notifyParam at once. A notification that a newer one of the same key
// has overtaken is not delivered, and one that comes back from the module
// after a newer one went in sends the newest again, so the module's last
// value of each key is the library's.
//
// The application's locks. Call L any lock that the module takes in
// notifyParam. init and uinit (and so the destructor) must not run
// concurrently with any other call; everything else may be called from
// any thread, also holding L. Where a call would wait for ever, it waits
// a bound instead (SNS_NOTIFY_WAIT_REPORT_S seconds in one notifyParam),
// reports a failed check naming its place or itself, and goes on:
// - a call that waits for m_objMutex while its holder is inside
//   notifyParam (which may wait for L, held by the waiting thread) fails
//   with its failure result (false, -1, minus the key, an empty text);
// - so does a call from notifyParam on the thread that holds m_objMutex;
// - once one notifyParam has lasted the bound, the calls that wait for
//   m_objMutex during it fail at once (reported once), so that a thread
//   holding L soon lets go of it;
// - uinit, resetParameters and the destructor, while the sensor thread is
//   inside notifyParam, go on without it: when the module returns, the
//   thread delivers what its pass still had on its way and ends by itself,
//   touching nothing of the controller (its thread object is kept, and the
//   thread is not joined); a later init starts a new one. A WDR change
//   whose announcement was in the module then stays unclosed.
// From notifyParam a module may call only the methods that take no
// controller mutex; VideoStreamModule.h says the same for module authors.
//
// Waits. setParamScheme and setParamMode wait in 500 ms steps, holding
// m_objMutex, while a whole table is applied (mask 0x38), and only then
// take the table lock; a switch sets and clears switching_flag under the
// table lock, so once they hold it no switch runs.
class SNS_API ISensorController {
public:
    // One line per method: the lock it takes ("table" is m_objTableMutex,
    // "conf" the lock of g_stSysConf), then what its result means. Handlers
    // and setParameters run under their caller's locks. A method that takes
    // m_objMutex returns its failure result (false, -1, minus the key, an
    // empty text) when it could not have it (see Locking).
    ISensorController();   // none; thread object created, not started
    ~ISensorController();  // none; stops and deletes the thread (uinit first)
    ISensorController(const ISensorController&) = delete;
    ISensorController& operator=(const ISensorController&) = delete;

    // Key-command map and dispatch.
    int findFromKeyCmdMap(const keycmd* map, u32 key, keycmd& out);  // none; index of the entry (out filled), or -1
    int doIaCmd(u32 p_nKey, u32 p_nDir, void* p_pVal);               // none; what ia_ioctrl returns, 0 applied
    int doIaCmd_User(u32 p_nKey, u32 p_nDir, void* p_pVal);  // none; 0 also when dropped (mask 0x39), else doIaCmd's

    // Parameter application and cache.
    // m_objMutex, table; 0, or minus the key its handler refused: a handler
    // that passes on the video module's answer has it before the call
    // returns (see Locking), and a refused value is not recorded
    int setParameter(int key, int value, bool p_bCache);
    // table; 0 when every record was skipped, recorded or applied, else minus
    // the key of the first failing record (-1 for key 0; also before init)
    int setParameters(KeyVal* p_pKeyval, u32 p_nNum, bool p_bCache);
    bool getParameter(int p_nKey, int& p_nVal);  // m_objMutex, table; true when a value was delivered
    bool getMirrorValue(int& value);             // as getParameter for KEY_MIRROR
    // table; index of the entry, -1 when the row has no such key, -2 when
    // bAnyRow is false and the row is not a user scheme
    int setKeyValToCache(u32 row, u32 key, u32 value, bool bAnyRow);
    int getKeyValFromCache(u32 row, u32 key, u32& value);  // table; index of the entry, or -1 (value kept)
    // table; true when the cache row holds this value and no lens
    // operation or unrecorded set has changed the key in the library since
    // (false tells a tool that the next set of the value is sent)
    bool isKeyValNewest(const KeyVal& stKeyVal);

    // Initialisation and shutdown.
    // none of the host's (table and conf inside; notifies and asks for the
    // streams with no controller lock held); always true
    bool init(const ModuleConfigure& p_objModuleConfigure);
    // none of the host's (table, conf inside); waits for the running pass to
    // end, and goes on without a thread that stays in notifyParam (see Locking)
    void uinit();
    // m_objMutex for its whole run, uinit inside; true, false before init or
    // when the mutex could not be had (see Locking)
    bool resetParameters();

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
    // none of its own across notifyParam; the module's result, 0 without a
    // module or when a switch of the pass keeps it (see Locking)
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
    // A lens, iris or focus command, its keys marked in m_anUnapplied; a
    // mode, then one step when the mode was accepted.
    bool lensSet(u32 cmd, int value);
    bool lensModeThenStep(u32 modeCmd, int mode, u32 stepCmd);
    // True while the pass may switch: no whole-table application running
    // and automatic mode; read under the table lock, where both change.
    bool mayAutoSwitch() const;
    // What one pass of the sensor thread is to do, and the WDR mode the
    // switch would send (bWdr false when it sends none).
    struct SwitchPlan {
        enum Kind { None, Cached, Forced, DayNight } kind;
        int nScheme;
        bool bNeedDN;  // outside every window on a licence-plate camera
        bool bWdr;
        int32_t nWdr;
        bool sameSwitch(const SwitchPlan& o) const {
            return kind == o.kind && nScheme == o.nScheme && bWdr == o.bWdr && (!bWdr || nWdr == o.nWdr);
        }
    };
    // Under the table lock: the pass's decision, for the day/night state
    // read (bHaveDN) or, without it, whether it needs one.
    SwitchPlan planSwitch(bool bHaveDN, int nDNMode);
    void makeSwitch(const SwitchPlan& plan);  // under the table lock
    // One attempt of the pass at the switch it planned: false when the
    // pass was given up meanwhile (nothing of the controller may be
    // touched then); bDone when no further attempt is to be made.
    bool trySwitch(const SwitchPlan& plan, int nDNMode, bool& bDone);
    // From here the calling thread's notifications are kept (see Locking).
    void beginNoteDeferral();
    // Ends the deferral and hands the kept notifications to the module, in
    // order; false when the pass was given up meanwhile.
    bool deliverDeferredNotes();
    // The pass's announcement of a WDR change, made before it takes the
    // table lock: (KEY_WDR_CHANGE_STATE, 0), then the mode; the module's
    // answer to the mode. nOtherNotes: the count of host notifications
    // begun before it, to see whether one came in between; bGone as above.
    int announceWdrChange(int32_t nValue, unsigned long& nOtherNotes, bool& bGone);
    unsigned long otherNotes();

    // What is known of the notifications of each key, shared with the
    // sensor threads given up (see Locking); and how one reaches the module
    // from the calling thread.
    struct NoteBook;
    struct ModuleCall;
    ModuleCall moduleCall();
    // Delivers notification nSeq with lock (on the book) held, which it
    // releases across the module; sends the newest value of the key again
    // when a newer one went in meanwhile. The module's answer. Touches
    // nothing but the book and the module: a given-up thread runs it too.
    static int deliverNote(NoteBook& objNotes, std::unique_lock<std::mutex>& lock, ModuleCall& objCall, int key,
                           int value, unsigned long long nSeq);

    // The sensor thread's object and what it shares with the thread, which
    // may outlive the controller once given up (see Locking).
    struct PassToken;
    void newSensorThread();
    // Before the thread is stopped: waits for the running pass, bounded
    // while it is in notifyParam. False when the thread was given up (with
    // what its pass still had to deliver) and a new (stopped) thread
    // object took its place.
    bool releaseSensorThread(const char* szWaiter);
    void giveUpSensorThread(PassToken* pToken);
    static PassToken*& givenUpThreads();
    // Whether the calling thread runs a pass of the sensor thread; with
    // bMarkBusy (on the sensor thread past the pass's wait) the pass is
    // marked as running from here: uinit waits for it, and the thread's
    // loop ends the mark.
    bool onSensorThread(bool bMarkBusy = false);
    static int runSensorThread(PassToken* pToken);
    // notifyParam on the sensor thread; bGone set once it was given up.
    static int notifyFromSensorThread(PassToken* pToken, const VideoStreamModule* pVideo, int key, int value,
                                      bool& bGone);
    // What a given-up thread still delivers once the module has returned.
    static void endGivenUpPass(PassToken* pToken);

    MVMutex m_objMutex;
    SensorCallLock m_objCallLock;  // around m_objMutex: see Locking
    GThread* m_pSensorThread;
    PassToken* m_pPassToken;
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
    struct NoteState {
        int key;
        unsigned long long nMade;     // the newest notification of the key (0: none yet)
        int nValue;                   // its value
        unsigned long long nStarted;  // the newest one that went into the module
    };
    struct PendingNote {
        int key;
        int value;
        unsigned long long nSeq;
    };
    // Kept notifications of one switch, delivered from nHead on; a table
    // notifies a few keys only.
    struct NoteQueue {
        PendingNote aNotes[16];
        unsigned nHead;
        unsigned nCount;
    };
    NoteBook* m_pNotes;  // its lock guards the members below
    NoteQueue m_stPendingNotes;
    std::thread::id m_idNoteDeferrer;  // the thread whose notifications are kept
    unsigned long m_nOtherNotes;       // host notifications begun so far

    // The WDR mode the running switch of the pass has announced, under the
    // table lock; doHwdr takes it instead of notifying again.
    struct {
        bool bValid;
        int32_t nValue;
        int nResult;
    } m_stWdrAnnounced;

    // Keys whose value in the library may differ from the cache row, which
    // the cache then never skips (SensorPipeline.h); no lock.
    std::atomic<u32> m_anUnapplied[SNS_UNAPPLIED_WORD_NUM] = {};
};

#endif
