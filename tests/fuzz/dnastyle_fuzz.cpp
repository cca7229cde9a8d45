// The dynamic style: a style document corrected to the dynamic commands
// and ranges that the image-algorithm library reports.
//
// Input: the simulator's commands and ranges (see fuzz::feedSimulator),
// then the style.
//
// Dictionary: style.dict
#include <string>

#include "FuzzSupport.h"
#include "SensorFile.h"

SNS_FUZZ_TARGET(dnastyle) {
    fuzz::resetSimulator();
    fuzz::Input in(data, size);
    fuzz::feedSimulator(in);
    std::string strStyle = in.rest();
    std::string out;
    getDnaStyle(strStyle.c_str(), out);
    return 0;
}
