// Tables as pair text, and correction of dynamic parameters into the
// image-algorithm library's current ranges.
#include "SensorKeyVal.h"

#include <limits.h>
#include <stdio.h>
#include <string.h>

#include "SensorReport.h"
#include "SensorTable.h"
#include "ia_ioctrl.h"

namespace {

// Reads an optionally signed decimal integer at s[pos] (blanks before it
// allowed, as with %d). False when there are no digits or the number does
// not fit a 32-bit integer.
bool readInt(const std::string& s, size_t& pos, size_t end, int32_t& out) {
    while (pos < end && (s[pos] == ' ' || s[pos] == '\t' || s[pos] == '\n' || s[pos] == '\r')) ++pos;
    bool bNegative = false;
    if (pos < end && (s[pos] == '+' || s[pos] == '-')) {
        bNegative = (s[pos] == '-');
        ++pos;
    }
    size_t nDigitsStart = pos;
    long long nValue = 0;
    while (pos < end && s[pos] >= '0' && s[pos] <= '9') {
        nValue = nValue * 10 + (s[pos] - '0');
        if (nValue > static_cast<long long>(INT_MAX) + 1) return false;
        ++pos;
    }
    if (pos == nDigitsStart) return false;
    if (bNegative) nValue = -nValue;
    if (nValue < INT_MIN || nValue > INT_MAX) return false;
    out = static_cast<int32_t>(nValue);
    return true;
}

// One group "(key,value)" spanning s[open..close]: true with both numbers
// when it reads as exactly two integers (blanks around them allowed).
bool readGroup(const std::string& s, size_t open, size_t close, int32_t& key, int32_t& value) {
    size_t pos = open + 1;
    if (!readInt(s, pos, close, key)) return false;
    if (pos >= close || s[pos] != ',') return false;
    ++pos;
    if (!readInt(s, pos, close, value)) return false;
    while (pos < close && (s[pos] == ' ' || s[pos] == '\t')) ++pos;
    return pos == close;
}

}  // namespace

SNS_API int keyval_correct(KeyVal* p_pKeyval, u32 p_nKeyValNum) {
    if (!SNS_CHECK(NULL != p_pKeyval)) return SNS_SUCCESS;

    ia_dynamic_params_cmds_st dnaCmdList;
    memset(&dnaCmdList, 0, sizeof(dnaCmdList));
    SNS_ASSERT(SNS_SUCCESS == ia_ioctrl(IA_CMD_DYNAMIC_PARAMS_CMDS_GET, IA_CMD_OPT_GET, (void*)(&dnaCmdList)));

    // The list has room for IA_DYNAMIC_CMDS_MAX commands; a larger count
    // would read past it.
    int32_t nCmdCnt = dnaCmdList.cmd_cnt;
    if (!SNS_CHECK(dnaCmdList.cmd_cnt <= IA_DYNAMIC_CMDS_MAX, "dnaCmdList.cmd_cnt(%d)\n", dnaCmdList.cmd_cnt)) {
        nCmdCnt = IA_DYNAMIC_CMDS_MAX;
    }

    for (int32_t i = 0; i < nCmdCnt; ++i) {
        int index = findKeyIndex(p_pKeyval, p_nKeyValNum, static_cast<u32>(dnaCmdList.cmd_list[i]));
        if (!SNS_CHECK(-1 != index)) continue;

        SNS_DBG("before correct: (%d,%d)\n", p_pKeyval[index].key, p_pKeyval[index].value);
        SNS_ASSERT(SNS_SUCCESS ==
                   ia_ioctrl((ia_cmd_e)p_pKeyval[index].key, IA_CMD_OPT_CORRECT_PARAM, &p_pKeyval[index].value));
        SNS_TRACE(0, "after correct: (%d,%d)\n", p_pKeyval[index].key, p_pKeyval[index].value);
    }
    return SNS_SUCCESS;
}

SNS_API void keyval_st2str(std::string& out, KeyVal* p_pKeyval, u32 p_nNum) {
    if (p_pKeyval == nullptr) return;
    char szGroup[32];
    for (u32 i = 0; i < p_nNum; ++i) {
        snprintf(szGroup, sizeof(szGroup), "(%d,%d)", static_cast<int>(p_pKeyval[i].key), p_pKeyval[i].value);
        out += szGroup;
    }
}

void keyval_str2st(const std::string& str, KeyVal* p_pKeyval, u32* p_pnNum, u32 p_nMaxNum) {
    if (!SNS_CHECK(NULL != p_pnNum)) return;
    *p_pnNum = 0;
    if (p_pKeyval == nullptr) p_nMaxNum = 0;

    size_t nLen = str.size();
    size_t p = 0;
    while (p < nLen) {
        size_t nOpen = str.find('(', p);
        if (nOpen == std::string::npos || nOpen == nLen - 1) break;
        size_t nClose = str.find(')', nOpen + 1);
        if (nClose == std::string::npos) break;
        // A group is the text between a ")" and the nearest "(" before it;
        // an opening parenthesis left without its own close is dropped.
        nOpen = str.rfind('(', nClose);
        p = nClose + 1;

        int32_t nKey = 0;
        int32_t nValue = 0;
        if (!readGroup(str, nOpen, nClose, nKey, nValue)) {
            SNS_DBG("skip group(%s)\n", str.substr(nOpen, nClose - nOpen + 1).c_str());
            continue;
        }
        if (!SNS_CHECK(*p_pnNum < p_nMaxNum, "p_nMaxNum(%u)\n", p_nMaxNum)) break;
        p_pKeyval[*p_pnNum].key = static_cast<u32>(nKey);
        p_pKeyval[*p_pnNum].value = nValue;
        ++*p_pnNum;
    }
}

SNS_API void keyval_str2st(const std::string& str, KeyVal* p_pKeyval, u32* p_pnNum) {
    keyval_str2st(str, p_pKeyval, p_pnNum, 0xFFFFFFFFu);
}
