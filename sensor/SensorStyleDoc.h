// The style as a document between the steps of init: the merge hands its
// document on, the factory defaults are read from it, so that the style is
// parsed and printed once. Each does the work of the exported function of
// its name on a document instead of a text, with the same reports.
#ifndef SENSOR_SENSORSTYLEDOC_H
#define SENSOR_SENSORSTYLEDOC_H

#include "SensorTypes.h"
#include "SensorXml.h"

class ModuleConfigure;
struct ModuleConfig;
struct SysConfig;

// initSysConf; objMerged (made with keepOnError) receives the merged style.
int initSysConf(const ModuleConfigure& p_objModuleConfigure, SysConfig* p_stSysConf, SnsXmlDocument& objMerged);
// mergeStyle; doc_style (keepOnError) keeps the merged document, or is
// emptied when *ui_style could not take its text.
int mergeStyle(ModuleConfig* config, char** ui_style, char* ui_styleDiversity, SnsXmlDocument& doc_style);
// getDnaStyle on the parsed style (bParsed: whether its text parsed); the
// document becomes the dynamic style.
int getDnaStyle(SnsXmlDocument& objStyleXmlDoc, bool bParsed);
// getFctData on the parsed style; the document becomes the dynamic style.
int getFctData(SnsXmlDocument& objStyleXmlDoc, bool bParsed, KeyVal* p_pKeyVal, u32* p_pnKeyValNum);

#endif
