// The module configuration texts through a whole init on the sample
// device (its initSysConf, the merge, the tables), then uinit.
//
// Input: the detail text, a zero byte, the parameters text.
//
// Dictionary: sysconf.dict
#include <string>

#include "ControllerAccess.h"
#include "FuzzSupport.h"

SNS_FUZZ_TARGET(sysconf) {
    fuzz::sampleDeviceRoot();
    fuzz::Input in(data, size);
    std::string strDetail = in.part();
    std::string strParameters = in.rest();
    ModuleConfigure objModule(3, strParameters, strDetail);

    fuzz::resetSimulator();
    ISensorController c;
    c.init(objModule);
    std::string out;
    c.getAllParameters(out);
    c.uinit();
    fuzz::removeConfigFiles(ISensorControllerTestAccess::version(c));
    return 0;
}
