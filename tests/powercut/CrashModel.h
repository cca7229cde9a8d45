// What storage may hold after a power cut, rebuilt from a recorded trace of
// file-system operations (see fstrace.c), under this model:
//  - data written to a file and not yet fsynced may be lost: the file holds
//    its content as of its last fsync (empty when never synced) or any later
//    content it had up to the cut;
//  - a create, rename, unlink, mkdir or rmdir not followed by an fsync of
//    its folder may be undone: each folder holds its names as of its last
//    fsync followed by any prefix of the changes made to it since.
// Folders and files choose independently of each other.
#ifndef TESTS_POWERCUT_CRASHMODEL_H
#define TESTS_POWERCUT_CRASHMODEL_H

#include <map>
#include <set>
#include <string>
#include <vector>

// A folder tree: folders and files (with their content) by device path.
struct FsTree {
    std::set<std::string> dirs;
    std::map<std::string, std::string> files;
    bool operator<(const FsTree& o) const { return dirs != o.dirs ? dirs < o.dirs : files < o.files; }
    bool operator==(const FsTree& o) const { return dirs == o.dirs && files == o.files; }
};

struct FsOp {
    std::string kind;  // mkdir rmdir create unlink fsync rename data
    std::string path;
    std::string other;  // rename: the new name; data: the content
};

// The operations of a trace file, in order.
std::vector<FsOp> readTrace(const std::string& hostFile);
std::string describe(const FsOp& op);

// The tree below top (a device path) in the host folder root.
FsTree readTree(const std::string& root, const std::string& top);
// Replaces the tree below top with tree.
void writeTree(const std::string& root, const std::string& top, const FsTree& tree);

class CrashModel {
public:
    // Everything in initial (the tree below top) is on storage.
    CrashModel(const FsTree& initial, const std::string& top);

    // Advances the live state; false for an operation the model cannot follow.
    bool apply(const FsOp& op);
    // The tree as the running system sees it.
    FsTree live() const;
    // Every tree a cut at this point may leave, one per combination of the
    // choices of the folders and files (so trees may repeat).
    std::vector<FsTree> crashStates() const;

private:
    static constexpr int kDir = -1;
    static constexpr int kGone = -2;
    typedef std::map<std::string, int> Names;                 // name -> file id or kDir
    typedef std::vector<std::pair<std::string, int>> Change;  // applied as one
    struct Folder {
        Names durable;
        std::vector<Change> pending;
        Names live;
    };
    struct File {
        std::vector<std::string> contents;  // [0] on storage, then later ones
    };

    void change(const std::string& path, int value);
    int fileAt(const std::string& path) const;
    void walk(const std::string& dir, const std::map<std::string, Names>& names, FsTree& tree,
              std::map<std::string, int>& files) const;

    std::string m_strTop;
    std::map<std::string, Folder> m_mapFolders;
    std::vector<File> m_vecFiles;
};

#endif
