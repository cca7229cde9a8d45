// Reaches the controller's private state, for the tests and the fuzz
// targets (which share no other test helper).
#ifndef TESTS_CONTROLLERACCESS_H
#define TESTS_CONTROLLERACCESS_H

#include "ISensorController.h"

// Reaches the controller's private state for the tests.
class ISensorControllerTestAccess {
public:
    // buildKeyCmdMap is forwarded unguarded, and the fixture checks keyCmdMap for null first when
    // a case may already have built the map.
    static void buildKeyCmdMap(ISensorController& c) { c.buildKeyCmdMap(); }
    // The vector travels as a pointer and a count, so the entry count must fit a u32.
    static void setupSchemeTables(ISensorController& c, const std::vector<KeyVal>& fct) {
        c.setupSchemeTables(fct.data(), static_cast<u32>(fct.size()));
    }
    static void releaseSchemeTables(ISensorController& c) { c.releaseSchemeTables(); }
    // Null until the map is built. The array is later freed with delete[], so a test must not keep
    // this pointer past TearDown.
    static keycmd* keyCmdMap(ISensorController& c) { return c.m_pKeyCmdMap; }
    static const keycmd* keyCmdEntry(ISensorController& c, u32 key) { return c.keyCmdEntry(c.m_pKeyCmdMap, key); }
    // The index is unchecked. The tables must be laid out, and valid indexes run from 0 to
    // nSchemeSum inclusive.
    static KeyVal* row(ISensorController& c, u32 i) { return c.m_ppUserKeyVal[i]; }
    // Null here tells TearDown that the case laid out no rows and there is nothing to release.
    static KeyVal** rows(ISensorController& c) { return c.m_ppUserKeyVal; }
    static KeyVal* fctRow(ISensorController& c) { return c.m_pFctKeyVal; }
    static u32 keyValSum(ISensorController& c) { return c.m_nKeyValSum; }
    static int curScheme(ISensorController& c) { return c.m_nCurScheme; }
    static int lastScheme(ISensorController& c) { return c.m_nLastScheme; }
    static void setCurScheme(ISensorController& c, int s) { c.m_nCurScheme = s; }
    static void setLastScheme(ISensorController& c, int s) { c.m_nLastScheme = s; }
    static u32 flags(ISensorController& c) { return c.m_nFlags; }
    // Overwrites the whole word instead of adding bits, so flags set earlier are lost unless the
    // caller merges them in.
    static void setFlags(ISensorController& c, u32 f) { c.m_nFlags = f; }
    static int paramMode(ISensorController& c) { return c.m_nParamMode; }
    static void setParamMode(ISensorController& c, int m) { c.m_nParamMode = m; }
    static int lastSchedule(ISensorController& c) { return c.m_nLastSchedule; }
    static void setLastSchedule(ISensorController& c, int s) { c.m_nLastSchedule = s; }
    static bool lprMode(ISensorController& c) { return c.m_bLprMode; }
    static void setLprMode(ISensorController& c, bool b) { c.m_bLprMode = b; }
    static KeyVal* lprTable(ISensorController& c) { return c.m_pLprKeyVal; }
    // Stores the pointer only. The fixture's vector keeps ownership, so the pointer must be
    // cleared before that vector goes away.
    static void setLprTable(ISensorController& c, KeyVal* t) { c.m_pLprKeyVal = t; }
    static KeyVal* scratch(ISensorController& c) { return c.m_pstKeyValTmp; }
    static void setScratch(ISensorController& c, KeyVal* t) { c.m_pstKeyValTmp = t; }
    static GThread* thread(ISensorController& c) { return c.m_pSensorThread; }
    static const VideoStreamModule* video(ISensorController& c) { return c.m_pVideoStreamModule; }
    static u32 version(ISensorController& c) { return c.m_nVersion; }
};

#endif
