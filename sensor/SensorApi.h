#ifndef SENSOR_SENSORAPI_H
#define SENSOR_SENSORAPI_H

// Symbols that libsensordll.so exports; everything else stays inside.
#define SNS_API __attribute__((visibility("default")))

#endif
