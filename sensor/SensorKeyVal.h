// Tables as text, and correction of dynamic parameters.
#ifndef SENSOR_SENSORKEYVAL_H
#define SENSOR_SENSORKEYVAL_H

#include <string>

#include "SensorApi.h"
#include "SensorTypes.h"

// Corrects every dynamic parameter of the table into the image-algorithm
// library's current range, in place. Always SNS_SUCCESS.
SNS_API int keyval_correct(KeyVal* p_pKeyval, u32 p_nKeyValNum);

// Appends "(key,value)" for each entry.
SNS_API void keyval_st2str(std::string& out, KeyVal* p_pKeyval, u32 p_nNum);

// Reads the "(key,value)" groups of the text into the table, which must
// have room for every group. A group that does not read as two integers is
// skipped.
SNS_API void keyval_str2st(const std::string& str, KeyVal* p_pKeyval, u32* p_pnNum);

// The same into a table of p_nMaxNum entries: a failed check reports the
// surplus, which is dropped. Inside the library only.
void keyval_str2st(const std::string& str, KeyVal* p_pKeyval, u32* p_pnNum, u32 p_nMaxNum);

#endif
