// The image-sensor parameter controller: the one class the camera's main
// application drives.
#ifndef SENSOR_ISENSORCONTROLLER_H
#define SENSOR_ISENSORCONTROLLER_H

#include <atomic>
#include <mutex>
#include <string>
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

// Locking. Host-facing calls take m_objMutex for their whole run. The
// sensor pass never takes it (resetParameters holds it while the thread
// is stopped and while init runs a pass on the host thread); instead every
// access to the scheme tables and the scheme indices, by host calls and by
// the pass alike, happens under m_objTableMutex, a recursive lock held
// only for the span of one application, read or write and never across a
// thread stop. The lock order is m_objMutex, then m_objTableMutex, so
// stopping the thread cannot deadlock, and a switch applies its whole
// table, with its scheme indices, before any other table access.
class SNS_API ISensorController {
public:
    ISensorController();
    ~ISensorController();
    ISensorController(const ISensorController&) = delete;
    ISensorController& operator=(const ISensorController&) = delete;

    // Key-command map and dispatch.
    int findFromKeyCmdMap(const keycmd* map, u32 key, keycmd& out);
    int doIaCmd(u32 p_nKey, u32 p_nDir, void* p_pVal);
    int doIaCmd_User(u32 p_nKey, u32 p_nDir, void* p_pVal);

    // Parameter application and cache.
    int setParameter(int key, int value, bool p_bCache);
    int setParameters(KeyVal* p_pKeyval, u32 p_nNum, bool p_bCache);
    bool getParameter(int p_nKey, int& p_nVal);
    bool getMirrorValue(int& value);
    int setKeyValToCache(u32 row, u32 key, u32 value, bool bAnyRow);
    int getKeyValFromCache(u32 row, u32 key, u32& value);
    bool isKeyValNewest(const KeyVal& stKeyVal);

    // Initialisation and shutdown.
    bool init(const ModuleConfigure& p_objModuleConfigure);
    void uinit();
    bool resetParameters();

    // Sensor thread and scheme switching.
    int sensorThread();
    int judgeCurScheme(int& nScheme, int& nSchedule);
    int switch_to(int p_nScheme, bool p_bForce = false);
    int LPR_switch_to(int nScheme);

    // Scheme and mode administration.
    bool setParamScheme(int p_nScheme);
    bool getParamScheme(int& p_nScheme);
    bool setParamMode(int p_nMode);
    bool getParamMode(int& p_nMode);
    int paramCheck();
    int flush();

    // Restore of stored values.
    int restore(int p_nKey);
    bool restoreAeMode();
    bool resetToLastParameters();

    // Text parameter interface.
    int setParameters(const std::string& p_strParameters, bool p_bCache);
    bool getParameters(const std::string& p_strIds, std::string& p_strOut);
    bool getAllParameters(std::string& p_strOut);
    bool parseSensorParameter(const std::string& p_strIds, std::vector<std::string>& p_vecIds);
    int SensorCheck(std::string& p_strCheck);

    // WDR, anti-shake and image offset.
    int doHwdr(u32 p_nKey, u32 p_nDir, void* p_pVal);
    int doDIS(u32 p_nKey, u32 p_nDir, void* p_pVal);
    int doImageAdjust(u32 p_nKey, u32 p_nDir, void* p_pVal);
    int notifyToVideo(int key, int value);
    void setVideoStreamModule(const VideoStreamModule* p_pVideoStreamModule);
    void setShowWDRFalg(bool bShow);

    // Mirror and Beaway.
    int doMirror(u32 p_nKey, u32 p_nDir, void* p_pVal);
    int doBeaway(u32 p_nKey, u32 p_nDir, void* p_pVal);

    // Day/night thresholds and schedule.
    int doDNThr(u32 p_nKey, u32 p_nDir, void* p_pVal);
    int doDNTime(u32 p_nKey, u32 p_nDir, void* p_pVal);

    // Lens, PTZ and status.
    int getSensorType();
    int getSensorStatus();
    bool focusFar();
    bool focusNear();
    bool irisUp();
    bool irisDown();
    bool zoomIn();
    bool zoomOut();
    bool getZoomValue(int& position, int& ratio);
    bool setZoomValue(int position);
    bool setPTZRunState(int state);
    bool setFocusValue(int position);
    bool getFocusValue(int& position);
    bool setFocusMode(int mode);
    bool getFocusMode(int& mode);
    bool getDNMode(int& state);
    bool getAFStatistic(unsigned int& statistic);
    bool getWDR(int& mode);
    bool getCmdExecStatus(int cmd, int& status);
    bool getCameraVerInf(std::string& text);
    void printDebugMsg();

    // UI files.
    std::string getUIStyleFile();
    std::string getUICommonFile(int nLanguageId);
    std::string getUILanguageFile(int nLanguageId);

private:
    friend class ISensorControllerTestAccess;

    // Builds the key-command map (g_nKeyCmdNum entries, 87 filled).
    void buildKeyCmdMap();
    // Lays out nSchemeSum + 1 rows of p_nNum entries in one block, every
    // row a copy of the factory table, the factory row last.
    void setupSchemeTables(const KeyVal* p_pFctKeyVal, u32 p_nNum);
    void releaseSchemeTables();
    // True when the tables exist and row is 0 to nSchemeSum.
    bool isRowValid(u32 row) const;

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
};

#endif
