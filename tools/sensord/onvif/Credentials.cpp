/*
 * Fills and searches the list of users whose passwords the digest checks need. Entries from the
 * file, the environment and add() go to the end of one list, and find() returns the first match,
 * so for a repeated name the earliest entry counts.
 */
#include "Credentials.h"

#include <stdlib.h>
#include <sys/stat.h>

#include <fstream>

namespace onvif {

bool Credentials::loadFile(const std::string& path, std::string& error) {
    struct stat st;
    if (stat(path.c_str(), &st) != 0 || !S_ISREG(st.st_mode)) {
        error = "ONVIF users file '" + path + "' cannot be read";
        return false;
    }
    // Any group or other permission bit refuses the file: 0640 leaves 040, 0600 leaves 0.
    if ((st.st_mode & 077) != 0) {
        error = "ONVIF users file '" + path + "' must be readable by its owner only (chmod 600)";
        return false;
    }
    std::ifstream in(path);
    if (!in) {
        error = "ONVIF users file '" + path + "' cannot be read";
        return false;
    }
    std::string line;
    int number = 0;
    // Collected apart, so a malformed line leaves m_list as it was.
    std::vector<Credential> found;
    while (std::getline(in, line)) {
        ++number;
        if (!line.empty() && line.back() == '\r') line.pop_back();
        if (line.empty() || line[0] == '#') continue;
        size_t colon = line.find(':');
        // Refuses ":pw", "user" and "user:", while "a:b:c" is user a with password b:c.
        if (colon == 0 || colon == std::string::npos || colon + 1 == line.size()) {
            error = "ONVIF users file '" + path + "' line " + std::to_string(number) + ": USER:PASSWORD expected";
            return false;
        }
        found.push_back({line.substr(0, colon), line.substr(colon + 1)});
    }
    m_list.insert(m_list.end(), found.begin(), found.end());
    return true;
}

bool Credentials::loadEnvironment() {
    const char* user = getenv("SENSORD_ONVIF_USER");
    const char* password = getenv("SENSORD_ONVIF_PASSWORD");
    if (user == nullptr || password == nullptr || *user == '\0' || *password == '\0') return false;
    add(user, password);
    return true;
}

// The pointer goes into m_list, so adding users may invalidate it.
const Credential* Credentials::find(const std::string& user) const {
    for (const Credential& c : m_list)
        if (c.user == user) return &c;
    return nullptr;
}

}  // namespace onvif
