// Placeholder until this unit is written; replaced by its owner.
#include "SensorFile.h"

SNS_API INT64 getFileLen(const char*) { return 0; }
SNS_API int loadFromFile(const char*, char*, INT64) { return -1; }
SNS_API int saveToFile(char*, char*, INT64) { return 0; }
SNS_API int keyValFromFile(char*, KeyVal*, u32) { return -1; }
SNS_API int keyValToFile(char*, KeyVal*, u32) { return -1; }
SNS_API int getVersion(u32*) { return -1; }
SNS_API int setVersion(u32) { return -1; }
