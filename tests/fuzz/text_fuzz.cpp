// The text interface: pair text applied, id lists read, the check request
// and the active scheme as text, on a controller brought up once from the
// sample device.
//
// Input: lines, each one request. The first byte of a line picks it
// ('s' pairs with the cache, 'n' without, 'g' ids, 'c' check request,
// 'a' the whole active scheme; any other byte by its value), the rest of
// the line is the text. Tables and simulator are restored after each input.
//
// Dictionary: text.dict
#include <string>
#include <vector>

#include "ControllerAccess.h"
#include "FuzzSupport.h"

namespace {

typedef ISensorControllerTestAccess A;

struct Controller {
    ISensorController c;
    std::vector<KeyVal> rows;  // every row as init left it
    u32 nRows = 0;

    Controller() {
        fuzz::sampleDeviceRoot();
        fuzz::resetSimulator();
        c.init(fuzz::sampleModule());
        // The requests run on this thread alone: no switch in between.
        A::thread(c)->stop();
        nRows = g_stSysConf.nSchemeSum + 1;
        rows.assign(A::row(c, 0), A::row(c, 0) + static_cast<size_t>(nRows) * A::keyValSum(c));
    }

    void restore() {
        if (!rows.empty()) memcpy(static_cast<void*>(A::row(c, 0)), rows.data(), sizeof(KeyVal) * rows.size());
        fuzz::resetSimulator();
    }
};

Controller& controller() {
    static Controller* p = new Controller;  // lives for the process
    return *p;
}

void request(ISensorController& c, char op, const std::string& text) {
    std::string out;
    std::string check = text;
    switch (op) {
    case 's': c.setParameters(text, true); break;
    case 'n': c.setParameters(text, false); break;
    case 'g': c.getParameters(text, out); break;
    case 'c': c.SensorCheck(check); break;
    case 'a': c.getAllParameters(out); break;
    default: request(c, "sngca"[static_cast<unsigned char>(op) % 5], text); break;
    }
}

}  // namespace

SNS_FUZZ_TARGET(text) {
    Controller& ctl = controller();
    std::string input(reinterpret_cast<const char*>(data), size);
    size_t pos = 0;
    while (pos < input.size()) {
        size_t end = input.find('\n', pos);
        if (end == std::string::npos) end = input.size();
        if (end > pos) request(ctl.c, input[pos], input.substr(pos + 1, end - pos - 1));
        pos = end + 1;
    }
    ctl.restore();
    return 0;
}
