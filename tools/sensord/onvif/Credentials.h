// Who may use the ONVIF services: user names with their passwords, from a
// file readable by its owner only or from the environment, never from the
// command line (other users of the machine see it in the process list).
// Both login schemes need the password itself to check a digest.
#ifndef SENSORD_ONVIF_CREDENTIALS_H
#define SENSORD_ONVIF_CREDENTIALS_H

#include <string>
#include <vector>

namespace onvif {

struct Credential {
    std::string user;
    std::string password;
};

class Credentials {
public:
    // "USER:PASSWORD" lines ('#' starts a comment line); the password is
    // the rest of the line after the first ':'. False with the reason in
    // error when the file cannot be read, is readable by others than its
    // owner, or holds a malformed line.
    bool loadFile(const std::string& path, std::string& error);
    // SENSORD_ONVIF_USER and SENSORD_ONVIF_PASSWORD; false when not set.
    bool loadEnvironment();
    void add(const std::string& user, const std::string& password) { m_list.push_back({user, password}); }

    bool empty() const { return m_list.empty(); }
    const std::vector<Credential>& list() const { return m_list; }
    const Credential* find(const std::string& user) const;

private:
    std::vector<Credential> m_list;
};

}  // namespace onvif

#endif
