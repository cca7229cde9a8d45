// Files of the board's configuration folder, for its programs.
#ifndef SNS_BOARD_FILES_H
#define SNS_BOARD_FILES_H

#include <dirent.h>
#include <string.h>
#include <unistd.h>

#include <string>
#include <vector>

const char kConfigDir[] = "/mnt/mtd/code/config_file";

// Empties the configuration folder, as a first start finds it.
inline void removeConfigFiles() {
    DIR* d = opendir(kConfigDir);
    if (d == nullptr) return;
    std::vector<std::string> names;
    while (struct dirent* e = readdir(d))
        if (strcmp(e->d_name, ".") != 0 && strcmp(e->d_name, "..") != 0) names.push_back(e->d_name);
    closedir(d);
    for (const std::string& n : names) unlink((std::string(kConfigDir) + "/" + n).c_str());
}

#endif
