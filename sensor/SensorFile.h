// Parameter and version files, style merge, dynamic style and factory
// defaults.
#ifndef SENSOR_SENSORFILE_H
#define SENSOR_SENSORFILE_H

#include <string>

#include "SensorApi.h"
#include "SensorTypes.h"
#include "SysConfig.h"
#include "ia_ioctrl.h"

class TiXmlDocument;
class TiXmlElement;

#define SNS_SCHEME_FILE_FMT "/mnt/mtd/code/config_file/sensor%d.cfg"
#define SNS_VERSION_FILE "/mnt/mtd/code/config_file/snsversion.cfg"
#define SNS_MERGE_STYLE_FILE "/tmp/merge_style.xml"

// Files (device paths).
SNS_API INT64 getFileLen(const char* file_name);
SNS_API int loadFromFile(const char* file_name, char* data, INT64 len);
// The writers replace the file as a whole (see SensorReplace.h): a power
// cut leaves the old content or the new one. saveToFile returns the count
// written, -1 when the file was not replaced.
SNS_API int saveToFile(char* file_name, char* data, INT64 file_len);
// Both return SNS_SUCCESS when the whole table was transferred (and, for the
// writer, is on storage), -1 (after their report) otherwise.
SNS_API int keyValFromFile(char* file_name, KeyVal* p_pKeyval, u32 p_nKeyValNum);
SNS_API int keyValToFile(char* file_name, KeyVal* p_pKeyval, u32 p_nKeyValSum);
SNS_API int getVersion(u32* version);
SNS_API int setVersion(u32 version);

// Style merge.
SNS_API int mergeStyle(ModuleConfig* config, char** ui_style, char* ui_styleDiversity);
SNS_API int updateStyleTab(TiXmlDocument* doc_style, const char* op, const char* tab_key,
                           const TiXmlElement* content);
// value: a zero-filled buffer of 10 bytes; at most 9 characters are copied.
SNS_API int getDetailFieldToStr(const char* detail, const char* name, char* value);
SNS_API int getDetailFieldTou32(const char* detail, const char* name, u32* value);
SNS_API int DeleteNode(TiXmlElement* root, TiXmlElement* node);

// Dynamic style.
SNS_API int getDnaStyle(const char* szStyle, std::string& out);
SNS_API int doDnaStyle(TiXmlElement* node, int cmd, const ia_dynamic_params_attr_st* attr);
SNS_API int getDnaValbyCmdId(TiXmlElement* node, int cmd, int& value);
SNS_API int getNodebyCmdId(TiXmlElement* node, int cmd, TiXmlElement*& result);
SNS_API int ModifyNodebyCmdId(TiXmlElement* node, int cmd);

// Factory defaults. The table has room for SNS_MAX_KEYVAL_NUM entries.
SNS_API int getFctData(char* p_szStyle, KeyVal* p_pKeyVal, u32* p_pnKeyValNum);
SNS_API int style2KeyVal(TiXmlElement* pRootNode, KeyVal* p_pKeyVal, u32* p_pnKeyValNum);

#endif
