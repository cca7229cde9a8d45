// A built program of the tools run as a child, as a user runs it: standard
// input from a file, standard output and error kept in files of the
// scratch folder, TMPDIR there and the named variables of this process's
// environment left out, optionally as another user.
#ifndef TESTS_SUPPORT_PROGRAMRUN_H
#define TESTS_SUPPORT_PROGRAMRUN_H

#include <fcntl.h>
#include <grp.h>
#include <sys/wait.h>
#include <unistd.h>

#include <fstream>
#include <sstream>
#include <string>
#include <vector>

extern char** environ;

struct ProgramRun {
    int status = -1;
    std::string out;
    std::string err;
};

struct ProgramPlace {
    std::string scratch;       // the streams' files and TMPDIR
    std::string streamPrefix;  // before "stdin", "stdout" and "stderr"
    std::string cwd;
    std::vector<std::string> dropped;  // "NAME=" of variables left out
    int uid = -1;                      // -1: as this process
};

inline std::string programStream(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream s;
    s << in.rdbuf();
    return s.str();
}

inline ProgramRun runProgram(const std::vector<std::string>& argv, const std::string& input, const ProgramPlace& at) {
    const std::string base = at.scratch + "/" + at.streamPrefix;
    const std::string in = base + "stdin", out = base + "stdout", err = base + "stderr";
    std::ofstream(in, std::ios::binary) << input;
    std::vector<std::string> env;
    for (char** e = environ; *e != nullptr; ++e) {
        std::string var = *e;
        bool drop = var.rfind("TMPDIR=", 0) == 0;
        for (const std::string& name : at.dropped) drop = drop || var.rfind(name, 0) == 0;
        if (!drop) env.push_back(var);
    }
    env.push_back("TMPDIR=" + at.scratch);
    std::vector<char*> cargv, cenv;
    for (const std::string& a : argv) cargv.push_back(const_cast<char*>(a.c_str()));
    cargv.push_back(nullptr);
    for (const std::string& e : env) cenv.push_back(const_cast<char*>(e.c_str()));
    cenv.push_back(nullptr);
    pid_t pid = fork();
    if (pid == 0) {
        int fdIn = open(in.c_str(), O_RDONLY);
        int fdOut = open(out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        int fdErr = open(err.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        if (fdIn < 0 || fdOut < 0 || fdErr < 0 || dup2(fdIn, 0) < 0 || dup2(fdOut, 1) < 0 || dup2(fdErr, 2) < 0 ||
            chdir(at.cwd.c_str()) != 0)
            _exit(127);
        if (at.uid >= 0 && (setgroups(0, nullptr) != 0 || setgid(static_cast<gid_t>(at.uid)) != 0 ||
                            setuid(static_cast<uid_t>(at.uid)) != 0))
            _exit(126);
        execve(cargv[0], cargv.data(), cenv.data());
        _exit(127);
    }
    ProgramRun result;
    int wstatus = 0;
    if (pid > 0 && waitpid(pid, &wstatus, 0) == pid && WIFEXITED(wstatus)) result.status = WEXITSTATUS(wstatus);
    result.out = programStream(out);
    result.err = programStream(err);
    return result;
}

#endif
