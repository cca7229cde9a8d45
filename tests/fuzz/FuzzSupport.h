// Shared by the fuzz targets: the entry of a target, its device root and a
// reader that takes fields off the front of an input.
//
// Every target file defines its entry with SNS_FUZZ_TARGET(name). In the
// fuzz build it is the libFuzzer entry; in the ordinary suite it is
// snsFuzz_<name>, which the replay test feeds the seed corpus and the
// committed regression inputs.
#ifndef TESTS_FUZZ_FUZZSUPPORT_H
#define TESTS_FUZZ_FUZZSUPPORT_H

#include <stdint.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <unistd.h>

#include <filesystem>
#include <string>
#include <system_error>
#include <vector>

#include "DevicePath.h"
#include "DeviceRoot.h"
#include "HostClock.h"
#include "ISensorController.h"
#include "ModuleConfigure.h"
#include "SensorFile.h"
#include "iasim.h"

#ifdef SNS_FUZZ_REPLAY
#define SNS_FUZZ_TARGET(name) extern "C" int snsFuzz_##name(const uint8_t* data, size_t size)
#else
#define SNS_FUZZ_TARGET(name) extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
#endif

namespace fuzz {

// The sample device tree copied once into a fresh temporary folder, which
// becomes the device root; the clock stands at noon and waits return at
// once. The folder goes when the process exits normally (a crash leaves
// it for a look).
inline const std::string& sampleDeviceRoot();

inline void removeSampleDeviceRoot() {
    std::error_code ec;
    std::filesystem::remove_all(sampleDeviceRoot(), ec);
}

inline const std::string& sampleDeviceRoot() {
    // Never destroyed: the removal at exit still needs it.
    static const std::string* root = new std::string([] {
        const char* tmp = getenv("TMPDIR");
        std::string pattern = std::string(tmp != nullptr && *tmp != '\0' ? tmp : "/tmp") + "/sns-fuzz-XXXXXX";
        if (mkdtemp(&pattern[0]) == nullptr) {
            perror("mkdtemp");
            abort();
        }
        std::error_code ec;
        std::filesystem::copy(std::string(SNS_SOURCE_DIR) + "/device", pattern,
                              std::filesystem::copy_options::recursive, ec);
        if (ec) {
            fprintf(stderr, "copy of the sample device: %s\n", ec.message().c_str());
            abort();
        }
        DeviceRoot::set(pattern);
#ifndef SNS_FUZZ_SHARED_LIBRARY
        // The library's own file calls below init need the root read; a
        // target on the shared library reaches them only through init,
        // which reads it.
        snsReadDeviceRoot();
#endif
        atexit(removeSampleDeviceRoot);
        HostClock::setVirtualTime(12, 0);
        HostClock::setWaitMode(HostClock::WaitInstant);
        return pattern;
    }());
    return *root;
}

inline std::string hostPath(const std::string& devicePath) {
    sampleDeviceRoot();
    return DeviceRoot::hostPath(devicePath);
}

inline void writeHostFile(const std::string& devicePath, const std::string& bytes) {
    FILE* f = fopen(hostPath(devicePath).c_str(), "wb");
    if (f == nullptr) return;
    fwrite(bytes.data(), 1, bytes.size(), f);
    fclose(f);
}

// The scheme files go, and the version file holds the library's version
// again: the next input starts from the sample device as init left it.
inline void removeConfigFiles(u32 nVersion) {
    std::error_code ec;
    std::filesystem::remove_all(hostPath("/mnt/mtd/code/config_file"), ec);
    std::filesystem::create_directories(hostPath("/mnt/mtd/code/config_file"), ec);
    setVersion(nVersion);
}

// The simulator at its defaults, without a journal that would grow over
// millions of inputs.
inline void resetSimulator() {
    iasim::reset();
    iasim::setJournaling(false);
}

// The module configuration of the sample device.
inline ModuleConfigure sampleModule() {
    return ModuleConfigure(3, "(resolution=1920x1080)(fps=25)(interface=mipi)",
                           "(max_scheme=4)(isInfrared=1)(lens=fixed)(sensor=imx291)");
}

// Takes fields off the front of an input; past its end every field is 0
// or empty.
class Input {
public:
    Input(const uint8_t* data, size_t size) : m_pData(data), m_nSize(size) {}

    size_t left() const { return m_nSize - m_nPos; }
    uint8_t byte() { return m_nPos < m_nSize ? m_pData[m_nPos++] : 0; }
    uint16_t u16() { return static_cast<uint16_t>(byte() | (byte() << 8)); }
    int32_t i32() {
        uint32_t v = 0;
        for (int i = 0; i < 4; ++i) v |= static_cast<uint32_t>(byte()) << (8 * i);
        return static_cast<int32_t>(v);
    }
    // The next n bytes (fewer at the end).
    std::string bytes(size_t n) {
        n = n < left() ? n : left();
        std::string s(reinterpret_cast<const char*>(m_pData + m_nPos), n);
        m_nPos += n;
        return s;
    }
    // Up to the next zero byte, which is dropped; the rest when there is none.
    std::string part() {
        const void* end = memchr(m_pData + m_nPos, 0, left());
        size_t n = end == nullptr ? left() : static_cast<size_t>(static_cast<const uint8_t*>(end) - (m_pData + m_nPos));
        std::string s = bytes(n);
        if (end != nullptr) ++m_nPos;
        return s;
    }
    std::string rest() { return bytes(left()); }

private:
    const uint8_t* m_pData;
    size_t m_nSize;
    size_t m_nPos = 0;
};

// Dynamic commands and their ranges fed to the simulator from the input:
//   flags: bits 0-4 the number of commands, bit 5 a count word follows
//          that the list reports instead of its size, bit 6 the WDR
//          display flag
//   [count: 4 bytes]
//   per command: a byte, below 0x80 picking a known command, else 4 bytes
//          of command id follow; a byte, bit 0 a range follows: its
//          default (4 bytes), the number of items (a byte) and the items
//          (2 bytes each, signed)
inline void feedSimulator(Input& in) {
    static const int32_t kCmds[] = {0x10, 0x31, 0x32,  0x300, 0x940,  0x70,  0x80,  0x22, 0x90,
                                    0x91, 0x95, 0xb00, 0x9c0, 0x1010, 0x950, 0x600, 0,    -1};
    uint8_t flags = in.byte();
    int nCmds = flags & 0x1f;
    bool bCount = (flags & 0x20) != 0;
    setshowWDRFalg((flags & 0x40) != 0);
    int32_t nCount = bCount ? in.i32() : 0;
    std::vector<int32_t> vecCmds;
    for (int i = 0; i < nCmds; ++i) {
        uint8_t pick = in.byte();
        int32_t cmd = pick < 0x80 ? kCmds[pick % (sizeof(kCmds) / sizeof(kCmds[0]))] : in.i32();
        vecCmds.push_back(cmd);
        if (in.byte() & 1) {
            int32_t nDefault = in.i32();
            uint8_t nItems = in.byte();
            std::vector<int32_t> vecItems;
            for (uint8_t j = 0; j < nItems; ++j) vecItems.push_back(static_cast<int16_t>(in.u16()));
            iasim::setRange(static_cast<uint32_t>(cmd), nDefault, vecItems);
        } else {
            iasim::clearRange(static_cast<uint32_t>(cmd));
        }
    }
    iasim::setDynamicList(vecCmds);
    if (bCount) iasim::setDynamicListCount(nCount);
}

}  // namespace fuzz

#endif
