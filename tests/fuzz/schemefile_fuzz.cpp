// The scheme and version files of the sample device through init, then
// restore of single keys and the reload of the active scheme's file.
//
// Input:
//   flags: bits 0-2 the number of scheme files (schemes 0 up), bit 3 a
//          version file, bit 4 the active scheme's file is replaced
//          after init (before the reload)
//   [version file: a length byte, the bytes]
//   per scheme file, then the replacement: a length (2 bytes, at most
//          1024 taken), the bytes
//   the rest: keys to restore, 4 bytes each (at most 8)
//
// Dictionary: schemefile.dict
#include <stdio.h>

#include <string>

#include "ControllerAccess.h"
#include "FuzzSupport.h"

namespace {

std::string schemeFile(int i) {
    char szName[256];
    snprintf(szName, sizeof(szName), SNS_SCHEME_FILE_FMT, i);
    return szName;
}

std::string fileBytes(fuzz::Input& in) {
    size_t n = in.u16();
    return in.bytes(n > 1024 ? 1024 : n);
}

}  // namespace

SNS_FUZZ_TARGET(schemefile) {
    fuzz::sampleDeviceRoot();
    fuzz::resetSimulator();
    fuzz::Input in(data, size);
    uint8_t flags = in.byte();
    int nFiles = flags & 0x07;
    if (flags & 0x08) {
        uint8_t n = in.byte();
        fuzz::writeHostFile(SNS_VERSION_FILE, in.bytes(n));
    }
    for (int i = 0; i < nFiles; ++i) fuzz::writeHostFile(schemeFile(i), fileBytes(in));
    std::string strReplacement = (flags & 0x10) ? fileBytes(in) : std::string();

    ISensorController c;
    c.init(fuzz::sampleModule());
    // Host calls only, on this thread.
    ISensorControllerTestAccess::thread(c)->stop();
    if (flags & 0x10) {
        fuzz::writeHostFile(schemeFile(ISensorControllerTestAccess::curScheme(c)), strReplacement);
    }
    for (int i = 0; i < 8 && in.left() >= 4; ++i) c.restore(in.i32());
    c.restoreAeMode();
    c.resetToLastParameters();
    c.uinit();
    fuzz::removeConfigFiles(ISensorControllerTestAccess::version(c));
    return 0;
}
