// Parameter and version files on flash: plain memory images of KeyVal
// tables (8 bytes per record, little-endian) and the 4-byte format version.
#include <string.h>
#include <unistd.h>

#include "DevicePath.h"
#include "SensorFile.h"

#include "SchemeFile.h"
#include "SensorReplace.h"
#include "SensorReport.h"
#include "SensorTable.h"

// The files are memory images in the device's native order, which is
// little-endian; a big-endian build would write another format.
static_assert(__BYTE_ORDER__ == __ORDER_LITTLE_ENDIAN__, "scheme files are little-endian memory images");
static_assert(sizeof(KeyVal) == 8, "a scheme file record is 8 bytes");

SNS_API INT64 getFileLen(const char* file_name) {
    DeviceFile file;
    SNS_ASSERT(file.open(file_name), "file_name(%s)", file_name);
    INT64 len = file.getLength();
    file.close();
    return len;
}

SNS_API int loadFromFile(const char* file_name, char* data, INT64 len) {
    SNS_DBG_C(37, "open file:%s\n", file_name);
    DeviceFile file;
    if (!file.open(file_name)) return -1;
    // A negative length (an unreadable file's) would become a huge read.
    if (len < 0 || data == nullptr) return -1;
    int nSize = file.read(data, len);
    if (nSize != len) return -1;
    file.close();
    return nSize;
}

SNS_API int saveToFile(char* file_name, char* data, INT64 file_len) {
    // The old content stays until the whole new one is on storage.
    FileReplacement objReplacement;
    MVFile& file = objReplacement.file();
    int nSize = 0;
    bool bOk = objReplacement.open(file_name);
    SNS_ASSERT_TEXT(bOk, "file.open(file_name, MVFile::modeWrite | MVFile::modeTruncate)", "file_name(%s)\n",
                    file_name);
    bOk = SNS_CHECK_TEXT(file_len == (nSize = file.write(data, file_len)),
                         "file_len == (nSize=file.write(data, file_len))", "file_len(%d)\n",
                         static_cast<int>(file_len)) &&
          bOk;
    // A file that was not replaced was not saved, whatever the write said.
    if (!bOk || !objReplacement.commit()) return -1;
    return nSize;
}

SNS_API int keyValFromFile(char* file_name, KeyVal* p_pKeyval, u32 p_nKeyValNum) {
    DeviceFile file;
    u32 nSize = 0;
    int nRet = SNS_SUCCESS;
    if (!SNS_CHECK(file.open(file_name), "file_name(%s)\n", file_name)) nRet = -1;
    nSize = static_cast<u32>(file.read(p_pKeyval, sizeof(KeyVal) * p_nKeyValNum));
    if (!SNS_CHECK_TEXT(nSize == sizeof(KeyVal) * p_nKeyValNum, "nSize == sizeof(KeyVal)*p_nKeyValNum",
                        "file_name(%s) nSize(%d) sizeof(KeyVal) = %d, p_nKeyValNum(%d)\n", file_name,
                        static_cast<int>(nSize), static_cast<int>(sizeof(KeyVal)), static_cast<int>(p_nKeyValNum)))
        nRet = -1;
    file.close();
    return nRet;
}

SNS_API int keyValToFile(char* file_name, KeyVal* p_pKeyval, u32 p_nKeyValSum) {
    // The old table stays until the whole new one is on storage.
    FileReplacement objReplacement;
    MVFile& file = objReplacement.file();
    u32 nSize = 0;
    int nRet = SNS_SUCCESS;
    bool bOpen = objReplacement.open(file_name);
    SNS_ASSERT_TEXT(bOpen, "file.open(file_name, MVFile::modeWrite | MVFile::modeTruncate)", "file_name(%s)\n",
                    file_name);
    if (!bOpen) nRet = -1;
    nSize = static_cast<u32>(file.write(p_pKeyval, sizeof(KeyVal) * p_nKeyValSum));
    if (!SNS_CHECK_TEXT(nSize == sizeof(KeyVal) * p_nKeyValSum, "nSize == sizeof(KeyVal)*p_nKeyValSum",
                        "nSize(%d) sizeof(KeyVal) = %d, p_nKeyValNum(%d)\n", static_cast<int>(nSize),
                        static_cast<int>(sizeof(KeyVal)), static_cast<int>(p_nKeyValSum)))
        nRet = -1;
    // A failure already reported above is not reported twice.
    if (SNS_SUCCESS == nRet && !objReplacement.commit()) nRet = -1;
    return nRet;
}

bool orderLikeTable(KeyVal* p_pRow, const KeyVal* p_pOrder, u32 p_nNum) {
    return snsOrderSchemeRecords(p_pRow, p_nNum, [p_pOrder](u32 i) { return p_pOrder[i].key; });
}

u32 keyValRecordsInFile(const char* file_name, u32 p_nKeyValNum) {
    if (0 != deviceAccess(file_name, F_OK)) return 0;
    INT64 nLen = getFileLen(file_name);
    INT64 nRecords = nLen > 0 ? nLen / static_cast<INT64>(sizeof(KeyVal)) : 0;
    return nRecords < static_cast<INT64>(p_nKeyValNum) ? static_cast<u32>(nRecords) : p_nKeyValNum;
}

SNS_API int getVersion(u32* version) {
    unsigned char bytes[4] = {0, 0, 0, 0};
    if (loadFromFile(SNS_VERSION_FILE, reinterpret_cast<char*>(bytes), sizeof(bytes)) <= 0) return -1;
    if (version != nullptr) memcpy(version, bytes, sizeof(bytes));
    return 0;
}

SNS_API int setVersion(u32 version) {
    char bytes[4];
    memcpy(bytes, &version, sizeof(bytes));
    char szName[] = SNS_VERSION_FILE;
    return saveToFile(szName, bytes, sizeof(bytes)) > 0 ? 0 : -1;
}
