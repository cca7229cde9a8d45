// The factory table: the parameters of a style, after its dynamic
// correction, and the table corrected into the library's ranges.
//
// Input: the simulator's commands and ranges (see fuzz::feedSimulator),
// then the style.
//
// Dictionary: style.dict
#include <string>

#include "FuzzSupport.h"
#include "SensorFile.h"
#include "SensorKeyVal.h"

SNS_FUZZ_TARGET(fctdata) {
    fuzz::resetSimulator();
    fuzz::Input in(data, size);
    fuzz::feedSimulator(in);
    std::string strStyle = in.rest();
    KeyVal arrTable[SNS_MAX_KEYVAL_NUM];
    u32 nNum = 0;
    getFctData(&strStyle[0], arrTable, &nNum);
    keyval_correct(arrTable, nNum);
    std::string out;
    keyval_st2str(out, arrTable, nNum);
    return 0;
}
