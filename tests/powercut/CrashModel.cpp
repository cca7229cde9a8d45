/*
 * Replays recorded operations over an in-memory tree and lists the trees a cut could leave at the
 * current point. Folders map names to file ids, and an id is an index into m_vecFiles, which only
 * grows, so names from before an unlink or a replacing rename still resolve. apply() queues name
 * changes and later contents, an fsync settles them, and live() and crashStates() both turn chosen
 * names into a tree through walk(). The free functions parse the trace and copy trees to and from
 * the host disk.
 */
#include "CrashModel.h"

#include <dirent.h>
#include <string.h>
#include <sys/stat.h>
#include <unistd.h>

#include <fstream>
#include <functional>
#include <sstream>

namespace {

std::string parentOf(const std::string& path) { return path.substr(0, path.find_last_of('/')); }
std::string nameOf(const std::string& path) { return path.substr(path.find_last_of('/') + 1); }

// Two hex digits make one byte: "0800" gives the bytes 8 and 0, and empty input gives an empty
// string.
std::string unhex(const std::string& hex) {
    std::string out;
    for (size_t i = 0; i + 1 < hex.size(); i += 2) out += static_cast<char>(std::stoi(hex.substr(i, 2), nullptr, 16));
    return out;
}

void readInto(const std::string& root, const std::string& dir, FsTree& tree) {
    // Recorded before opening, so a folder that is empty or cannot be opened still appears in the
    // tree.
    tree.dirs.insert(dir);
    DIR* d = opendir((root + dir).c_str());
    if (d == nullptr) return;
    while (struct dirent* e = readdir(d)) {
        if (!strcmp(e->d_name, ".") || !strcmp(e->d_name, "..")) continue;
        std::string path = dir + "/" + e->d_name;
        struct stat st;
        if (lstat((root + path).c_str(), &st) != 0) continue;
        if (S_ISDIR(st.st_mode)) {
            readInto(root, path, tree);
        } else {
            std::ifstream in(root + path, std::ios::binary);
            std::stringstream ss;
            ss << in.rdbuf();
            tree.files[path] = ss.str();
        }
    }
    closedir(d);
}

void removeTree(const std::string& path) {
    struct stat st;
    if (lstat(path.c_str(), &st) != 0) return;
    if (S_ISDIR(st.st_mode)) {
        DIR* d = opendir(path.c_str());
        if (d != nullptr) {
            while (struct dirent* e = readdir(d)) {
                if (strcmp(e->d_name, ".") && strcmp(e->d_name, "..")) removeTree(path + "/" + e->d_name);
            }
            closedir(d);
        }
        rmdir(path.c_str());
    } else {
        unlink(path.c_str());
    }
}

}  // namespace

std::vector<FsOp> readTrace(const std::string& hostFile) {
    std::vector<FsOp> ops;
    std::ifstream in(hostFile);
    std::string line;
    while (std::getline(in, line)) {
        std::vector<std::string> f;
        std::string::size_type start = 0, tab;
        while ((tab = line.find('\t', start)) != std::string::npos) {
            f.push_back(line.substr(start, tab - start));
            start = tab + 1;
        }
        // The rest after the last tab is a field too, so f[0] exists even for an empty line, and a
        // data line with nothing after its second tab means empty content.
        f.push_back(line.substr(start));
        FsOp op;
        op.kind = f[0];
        if (f.size() > 1) op.path = f[1];
        if (f.size() > 2) op.other = op.kind == "data" ? unhex(f[2]) : f[2];
        ops.push_back(op);
    }
    return ops;
}

std::string describe(const FsOp& op) {
    if (op.kind == "data") return "data " + op.path + " (" + std::to_string(op.other.size()) + " bytes)";
    return op.kind + " " + op.path + (op.other.empty() ? "" : " " + op.other);
}

FsTree readTree(const std::string& root, const std::string& top) {
    FsTree tree;
    readInto(root, top, tree);
    return tree;
}

void writeTree(const std::string& root, const std::string& top, const FsTree& tree) {
    removeTree(root + top);
    for (const std::string& dir : tree.dirs) mkdir((root + dir).c_str(), 0755);  // parents sort first
    for (const auto& file : tree.files) {
        std::ofstream out(root + file.first, std::ios::binary);
        out << file.second;
    }
}

CrashModel::CrashModel(const FsTree& initial, const std::string& top) : m_strTop(top) {
    for (const std::string& dir : initial.dirs) {
        m_mapFolders[dir];
        if (dir != top) m_mapFolders[parentOf(dir)].live[nameOf(dir)] = kDir;
    }
    for (const auto& file : initial.files) {
        // The id is the index the file is about to take, so it is read before the push_back.
        m_mapFolders[parentOf(file.first)].live[nameOf(file.first)] = static_cast<int>(m_vecFiles.size());
        m_vecFiles.push_back(File{{file.second}});
    }
    // Storage starts equal to the live names with nothing pending, so crashStates() before the
    // first operation gives exactly one tree, the initial one.
    for (auto& folder : m_mapFolders) folder.second.durable = folder.second.live;
}

void CrashModel::change(const std::string& path, int value) {
    Folder& folder = m_mapFolders[parentOf(path)];
    if (value == kGone)
        folder.live.erase(nameOf(path));
    else
        folder.live[nameOf(path)] = value;
    folder.pending.push_back(Change{{nameOf(path), value}});
}

// Gives a file id (0 or more), kDir or kGone; testing for id < 0 turns away folders and missing
// names alike.
int CrashModel::fileAt(const std::string& path) const {
    auto folder = m_mapFolders.find(parentOf(path));
    if (folder == m_mapFolders.end()) return kGone;
    auto name = folder->second.live.find(nameOf(path));
    return name == folder->second.live.end() ? kGone : name->second;
}

bool CrashModel::apply(const FsOp& op) {
    if (op.kind == "mkdir") {
        change(op.path, kDir);
        // A fresh Folder drops names left by an earlier folder of this path. rmdir keeps its
        // entry, because a cut may undo the removal and bring the folder back with its names.
        m_mapFolders[op.path] = Folder();
    } else if (op.kind == "rmdir" || op.kind == "unlink") {
        if (fileAt(op.path) == kGone) return false;
        change(op.path, kGone);
    } else if (op.kind == "create") {
        change(op.path, static_cast<int>(m_vecFiles.size()));
        m_vecFiles.push_back(File{{""}});
    } else if (op.kind == "data") {
        int id = fileAt(op.path);
        // A file already unlinked (its name shows " (deleted)") is out of reach.
        if (id < 0) return op.path.find(" (deleted)") != std::string::npos;
        // A repeated content would only multiply equal crash states. contents is never empty, so
        // back() is always valid and is the live content.
        if (m_vecFiles[id].contents.back() != op.other) m_vecFiles[id].contents.push_back(op.other);
    } else if (op.kind == "fsync") {
        auto folder = m_mapFolders.find(op.path);
        // The top folder has no name in a parent entry, so it is matched by path. The kDir test
        // stops the leftover entry of a removed folder from being synced in place of a file that
        // now has its path.
        if (folder != m_mapFolders.end() && (op.path == m_strTop || fileAt(op.path) == kDir)) {
            folder->second.durable = folder->second.live;
            folder->second.pending.clear();
        } else {
            int id = fileAt(op.path);
            if (id < 0) return false;
            std::vector<std::string>& c = m_vecFiles[id].contents;
            c.erase(c.begin(), c.end() - 1);
        }
    } else if (op.kind == "rename") {
        int id = fileAt(op.path);
        if (id < 0) return false;  // folders are not renamed here
        if (parentOf(op.path) == parentOf(op.other)) {
            Folder& folder = m_mapFolders[parentOf(op.path)];
            folder.live.erase(nameOf(op.path));
            folder.live[nameOf(op.other)] = id;
            // Both halves form one Change, so no prefix shows both names or neither.
            folder.pending.push_back(Change{{nameOf(op.path), kGone}, {nameOf(op.other), id}});
        } else {
            // Across folders the halves sit in separate pending lists, so a cut may leave the file
            // under both names or under neither.
            change(op.path, kGone);
            change(op.other, id);
        }
    } else {
        return false;
    }
    return true;
}

// Descends from dir through the given names only, so an undone mkdir also hides whatever was made
// inside that folder. File contents stay empty here; files receives the ids with which the callers
// fill them.
void CrashModel::walk(const std::string& dir, const std::map<std::string, Names>& names, FsTree& tree,
                      std::map<std::string, int>& files) const {
    tree.dirs.insert(dir);
    auto found = names.find(dir);
    if (found == names.end()) return;
    for (const auto& entry : found->second) {
        std::string path = dir + "/" + entry.first;
        if (entry.second == kDir) {
            walk(path, names, tree, files);
        } else {
            tree.files[path];
            files[path] = entry.second;
        }
    }
}

FsTree CrashModel::live() const {
    std::map<std::string, Names> names;
    for (const auto& folder : m_mapFolders) names[folder.first] = folder.second.live;
    FsTree tree;
    std::map<std::string, int> ids;
    walk(m_strTop, names, tree, ids);
    for (auto& file : tree.files) file.second = m_vecFiles[ids[file.first]].contents.back();
    return tree;
}

// Chooses names folder by folder, then contents for the files those names reach. Say a synced
// folder holds cfg, then cfg.tmp is created and written once: without the create there is 1 tree,
// with it cfg.tmp is empty or written, so 3 in all. An fsync of cfg.tmp leaves 2.
std::vector<FsTree> CrashModel::crashStates() const {
    std::vector<FsTree> out;
    std::vector<const std::pair<const std::string, Folder>*> folders;
    for (const auto& folder : m_mapFolders) folders.push_back(&folder);
    // Shared by all levels of the recursion: each sets its own folder's entry before going deeper,
    // so the last level sees one choice per folder.
    std::map<std::string, Names> names;

    // Each folder: its names on storage and any prefix of its changes since.
    std::function<void(size_t)> chooseFolder = [&](size_t i) {
        if (i == folders.size()) {
            FsTree shape;
            std::map<std::string, int> idOf;
            walk(m_strTop, names, shape, idOf);
            // Each file reached: any of its contents since its last fsync.
            std::function<void(std::map<std::string, std::string>::iterator)> chooseContent =
                [&](std::map<std::string, std::string>::iterator it) {
                    if (it == shape.files.end()) {
                        out.push_back(shape);
                        return;
                    }
                    auto next = std::next(it);
                    for (const std::string& content : m_vecFiles[idOf[it->first]].contents) {
                        it->second = content;
                        chooseContent(next);
                    }
                };
            chooseContent(shape.files.begin());
            return;
        }
        const Folder& folder = folders[i]->second;
        Names state = folder.durable;
        names[folders[i]->first] = state;
        chooseFolder(i + 1);
        for (const Change& change : folder.pending) {
            for (const auto& c : change) {
                if (c.second == kGone)
                    state.erase(c.first);
                else
                    state[c.first] = c.second;
            }
            // state accumulates, so after the k-th change it is the prefix of length k; n pending
            // changes give n + 1 sets of names.
            names[folders[i]->first] = state;
            chooseFolder(i + 1);
        }
    };
    chooseFolder(0);
    return out;
}
