// Control interface of the image-algorithm library: one call, ia_ioctrl,
// with a command id, an option and a pointer to the command's data.
#ifndef PLATFORM_IA_IOCTRL_H
#define PLATFORM_IA_IOCTRL_H

#include <stdint.h>

// Command ids. Parameter keys of the controller's key-command map are
// passed through as command ids; the ids below are the ones that have no
// parameter key of their own.
enum ia_cmd_e : uint32_t {
    IA_CMD_DN_STATE = 0x99,                    // day/night state, read
    IA_CMD_PTZ_RUN_STATE = 0x660,              // PTZ run state, set
    IA_CMD_AF_STATISTIC = 0x670,               // focus statistic, read
    IA_CMD_VERSION_INFO = 0x9c0,               // 50-byte version text, read
    IA_CMD_SENSOR_CHECK = 0xb00,               // check request record
    IA_CMD_DYNAMIC_PARAMS_CMDS_GET = 0x1010,   // list of dynamic commands
};

// Options.
enum {
    IA_CMD_OPT_SET = 0,
    IA_CMD_OPT_GET = 1,
    IA_CMD_OPT_GET_PARAM_RNAGE = 2,
    IA_CMD_OPT_CORRECT_PARAM = 3,
    IA_CMD_OPT_GET_EXEC_STATUS = 4,
};

#define IA_DYNAMIC_CMDS_MAX 16
#define IA_DYNAMIC_ITEMS_MAX 64

// Commands with dynamic ranges (IA_CMD_DYNAMIC_PARAMS_CMDS_GET, option GET).
typedef struct {
    int32_t cmd_cnt;
    int32_t cmd_list[IA_DYNAMIC_CMDS_MAX];
} ia_dynamic_params_cmds_st;

// Range record of one dynamic command (option IA_CMD_OPT_GET_PARAM_RNAGE).
typedef struct {
    int32_t type;
    int32_t default_val;
    int32_t min_val;
    int32_t max_val;
    int32_t items_cnt;
    int32_t item[IA_DYNAMIC_ITEMS_MAX];
} ia_dynamic_params_attr_st;

// Day/night switching thresholds (commands 0x91 and 0x92).
typedef struct {
    uint32_t d2n_thr;
    uint32_t n2d_thr;
} dn_thr_st;

// Day/night schedule (commands 0x95 to 0x98).
typedef struct {
    uint32_t d2n_hour;
    uint32_t d2n_min;
    uint32_t n2d_hour;
    uint32_t n2d_min;
} dn_time_st;

// Check request (command 0xb00): three request words and a result word.
typedef struct {
    int32_t arg[3];
    int32_t result;
} ia_sensor_check_st;

// Data sizes of the commands whose data is a record, not one 32-bit
// value (options set and get). Only their own handlers may send them; a
// command sent with a 32-bit value must not be one of them.
#define IA_VERSION_TEXT_SIZE 50

typedef struct {
    uint32_t cmd;
    uint32_t size;  // bytes
} ia_record_cmd_st;

static const ia_record_cmd_st ia_record_cmds[] = {
    {0x91, sizeof(dn_thr_st)},
    {0x92, sizeof(dn_thr_st)},
    {0x95, sizeof(dn_time_st)},
    {0x96, sizeof(dn_time_st)},
    {0x97, sizeof(dn_time_st)},
    {0x98, sizeof(dn_time_st)},
    {IA_CMD_SENSOR_CHECK, sizeof(ia_sensor_check_st)},
    {IA_CMD_VERSION_INFO, IA_VERSION_TEXT_SIZE},
    {IA_CMD_DYNAMIC_PARAMS_CMDS_GET, sizeof(ia_dynamic_params_cmds_st)},
};

// Bytes of the command's record; 0 for a command of one 32-bit value.
static inline uint32_t ia_record_size(uint32_t cmd) {
    for (unsigned i = 0; i < sizeof(ia_record_cmds) / sizeof(ia_record_cmds[0]); ++i) {
        if (ia_record_cmds[i].cmd == cmd) return ia_record_cmds[i].size;
    }
    return 0;
}

#ifdef __cplusplus
extern "C" {
#endif

// Returns 0 on success, a non-zero failure code otherwise. Safe to call
// from several threads at once.
int ia_ioctrl(ia_cmd_e cmd, uint32_t opt, void* data);

#ifdef __cplusplus
}
#endif

#endif
