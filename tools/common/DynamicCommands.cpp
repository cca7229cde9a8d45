#include "DynamicCommands.h"

#include <string.h>

#include "ia_ioctrl.h"

namespace sensorops {

std::vector<int32_t> queryDynamicCommands() {
    ia_dynamic_params_cmds_st list;
    memset(&list, 0, sizeof(list));
    std::vector<int32_t> commands;
    if (ia_ioctrl(IA_CMD_DYNAMIC_PARAMS_CMDS_GET, IA_CMD_OPT_GET, &list) != 0) return commands;
    // The record has room for IA_DYNAMIC_CMDS_MAX entries, whatever the count says.
    int32_t n = list.cmd_cnt < 0 ? 0 : (list.cmd_cnt > IA_DYNAMIC_CMDS_MAX ? IA_DYNAMIC_CMDS_MAX : list.cmd_cnt);
    commands.assign(list.cmd_list, list.cmd_list + n);
    return commands;
}

}  // namespace sensorops
