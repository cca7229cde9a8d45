// sensorctl end to end: the built program run through its command line on
// a temporary device folder (a copy of the sample device tree), its output,
// its errors, its exit status and what it leaves on flash.
#include <fcntl.h>
#include <grp.h>
#include <poll.h>
#include <pty.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <system_error>
#include <vector>

#include <nlohmann/json.hpp>

#include "ControllerFixture.h"
#include "ProgramRun.h"
#include "StyleTestUtil.h"

namespace fs = std::filesystem;

namespace {

#ifdef SENSORCTL_BINARY

using Outcome = ProgramRun;

// Binary mode keeps the bytes as they are. A file that cannot be opened gives an empty text
// without an error, so a missing file and an empty one look alike here.
std::string readHostFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream s;
    s << in.rdbuf();
    return s.str();
}

// A newline at the end does not give an extra empty line: "a\nb\n" is two lines. Empty text gives
// none, and the cases that read a line with at() then fail with an exception instead of reading
// past the end.
std::vector<std::string> lines(const std::string& text) {
    std::vector<std::string> result;
    std::istringstream in(text);
    std::string line;
    while (std::getline(in, line)) result.push_back(line);
    return result;
}

// Empty parts are kept, so "a||b" gives three, but empty text gives no part. An empty emulator
// setting therefore adds nothing in front of the program's own arguments.
std::vector<std::string> split(const std::string& text, char sep) {
    std::vector<std::string> parts;
    if (text.empty()) return parts;
    size_t start = 0;
    while (true) {
        size_t pos = text.find(sep, start);
        parts.push_back(text.substr(start, pos == std::string::npos ? std::string::npos : pos - start));
        if (pos == std::string::npos) return parts;
        start = pos + 1;
    }
}

bool contains(const std::string& text, const std::string& part) { return text.find(part) != std::string::npos; }

// Goes on one character after the start of each match, so matches may overlap. That matters for
// whole-line patterns: in "\nx\nx\n" the newline that ends the first "\nx\n" also begins the
// second, and the count is 2.
size_t count(const std::string& text, const std::string& part) {
    size_t n = 0;
    for (size_t pos = text.find(part); pos != std::string::npos; pos = text.find(part, pos + 1)) ++n;
    return n;
}

// Standard error without the warning about changes that no flush stored,
// for cases about something else.
std::string withoutUnsavedWarning(const std::string& err) {
    // A line goes only if it holds both marks of the warning; other warnings stay. The rest is put
    // together again with a newline after each line, so the expected texts of the cases have to
    // end with one.
    std::string kept;
    for (const std::string& line : lines(err))
        if (!contains(line, "sensorctl: warning: scheme ") || !contains(line, "has changes that no flush stored"))
            kept += line + "\n";
    return kept;
}

// The tab keys of a style document, in order.
std::vector<std::string> tabKeys(const std::string& style) {
    // A text search and no XML parse: it finds tabs whose first attribute is key, written with
    // double quotes. The keys come in document order, which the cases compare as well as the
    // names.
    std::vector<std::string> keys;
    const std::string mark = "<tab key=\"";
    for (size_t pos = style.find(mark); pos != std::string::npos; pos = style.find(mark, pos + 1)) {
        size_t start = pos + mark.size();
        keys.push_back(style.substr(start, style.find('"', start) - start));
    }
    return keys;
}

class SensorctlTest : public DeviceRootTest {
protected:
    // Copies the sample device but does not run the program, so a case can still see a device
    // folder without scheme files. Cases that need those files call firstStart().
    void SetUp() override {
        DeviceRootTest::SetUp();
        copySampleDevice();
        char pattern[] = "/tmp/sensorctl-test.XXXXXX";
        ASSERT_NE(mkdtemp(pattern), nullptr);
        m_strScratch = pattern;
    }
    void TearDown() override {
        // The error_code form does not throw when the removal fails, so the base class's cleanup
        // still runs.
        std::error_code ec;
        fs::remove_all(m_strScratch, ec);
        DeviceRootTest::TearDown();
    }

    // sensorctl with the given arguments (after --root and --quiet unless
    // told otherwise), standard input from the text, run in cwd.
    Outcome run(const std::vector<std::string>& args, const std::string& input = "", bool onRoot = true,
            bool quiet = true, const std::string& cwd = "") {
        // Builds emulator, program, global options and arguments in that order. With onRoot false
        // no --root is given: the case either passes its own in args or tests the folder the
        // program picks by itself. With quiet false the library's reports come through on standard
        // error.
        std::vector<std::string> argv = split(SENSORCTL_EMULATOR, '|');
        argv.push_back(SENSORCTL_BINARY);
        if (onRoot) {
            argv.push_back("--root");
            argv.push_back(root());
        }
        if (quiet) argv.push_back("--quiet");
        argv.insert(argv.end(), args.begin(), args.end());
        // The scratch folder is the default working folder, so a device folder that the program
        // makes in its working folder is removed with the rest in TearDown().
        return spawn(argv, input, cwd.empty() ? m_strScratch : cwd);
    }
    // sensorctl on a pseudo-terminal (for what only a terminal shows): each
    // line is typed at the next prompt, the output read until the program
    // ends; a program that does not end within the watchdog's time fails
    // the case.
    Outcome runOnTerminal(const std::vector<std::string>& args, const std::vector<std::string>& typed = {}) {
        std::vector<std::string> argv = split(SENSORCTL_EMULATOR, '|');
        argv.push_back(SENSORCTL_BINARY);
        argv.push_back("--root");
        argv.push_back(root());
        argv.insert(argv.end(), args.begin(), args.end());
        // The pointers lead into the strings of argv, so argv must not change from here until the
        // child has called execv(). The null pointer at the end is what tells execv() where the
        // list stops.
        std::vector<char*> cargv;
        for (const std::string& a : argv) cargv.push_back(const_cast<char*>(a.c_str()));
        cargv.push_back(nullptr);
        int master = -1;
        // The child gets the terminal as standard input, output and error alike. What is read from
        // the master is therefore both streams in the order they were written, with the echo of
        // typed text among them, and result.err stays unused.
        pid_t pid = forkpty(&master, nullptr, nullptr, nullptr);
        if (pid == 0) {
            // The child leaves through _exit() when something fails here. A normal exit would run
            // the exit handlers and flush the buffers it inherited from the test process a second
            // time.
            if (chdir(m_strScratch.c_str()) != 0) _exit(127);
            setenv("TERM", "dumb", 1);
            execv(cargv[0], cargv.data());
            _exit(127);
        }
        Outcome result;
        if (pid < 0) return result;
        const int watchdogMs = 120000;
        // A line is typed at its own prompt, never ahead: typed ahead, the
        // terminal would echo it while the line before still runs. A prompt
        // of its own starts a line (a Tab redraws the prompt after a
        // carriage return); a double Tab lists the matches and starts one
        // more line with it.
        std::vector<size_t> promptOf;
        // Gives for each typed line the number of prompts that must have appeared first. For
        // "stat\t", "get max\t\t", "quit" the numbers are 1, 2 and 4: the double Tab in the second
        // line accounts for one prompt more than the line itself.
        size_t prompts = 1;
        for (const std::string& line : typed) {
            promptOf.push_back(prompts);
            prompts += 1 + (line.find("\t\t") != std::string::npos ? 1 : 0);
        }
        size_t next = 0;
        char buf[4096];
        while (true) {
            struct pollfd p = {master, POLLIN, 0};
            // The time limit starts again with every wait, so it bounds a silence of the program
            // and not the length of the whole run. An error of poll() ends the run the same way as
            // the limit does.
            int ready = poll(&p, 1, watchdogMs);
            if (ready <= 0) {
                ADD_FAILURE() << "sensorctl on the terminal did not end; output so far:\n" << result.out;
                // Without the kill the waitpid() after the loop could block for good. A killed
                // program did not exit by itself, so the status keeps its initial value.
                kill(pid, SIGKILL);
                break;
            }
            ssize_t n = read(master, buf, sizeof(buf));
            // On Linux a read from the master fails with EIO once the other side is closed, and
            // does not return 0. Both are taken as the normal end of the program.
            if (n <= 0) break;  // the program ended: the terminal closed
            result.out.append(buf, static_cast<size_t>(n));
            // Counts over the whole output each time, because a prompt can arrive split over two
            // reads. The very first prompt may stand at the start of the output with no newline
            // before it, so it is counted separately.
            size_t fresh = count(result.out, "\nsensorctl> ") + (result.out.rfind("sensorctl> ", 0) == 0 ? 1 : 0);
            // At most one line is typed per read. The next one waits for output that shows a
            // further prompt, which also keeps the echo of a line next to the prompt it belongs
            // to.
            if (next < typed.size() && fresh >= promptOf[next]) {
                std::string line = typed[next++] + "\n";
                if (write(master, line.data(), line.size()) < 0) ADD_FAILURE() << "cannot type";
            }
        }
        close(master);
        int wstatus = 0;
        // Only a program that ended by itself gives a status; after a signal the initial value of
        // the result stays.
        if (waitpid(pid, &wstatus, 0) == pid && WIFEXITED(wstatus)) result.status = WEXITSTATUS(wstatus);
        return result;
    }
    // The same as the given user (-1: as this process), for the cases
    // about what the device folder does not let a user do.
    Outcome runAs(int uid, const std::vector<std::string>& args, bool quiet = true) {
        // Set for this one run and put back at once, since spawn() reads it for every program it
        // starts and later runs of the case must be the test's own user again.
        m_nUid = uid;
        Outcome r = run(args, "", true, quiet);
        m_nUid = -1;
        return r;
    }
    // The script is the shell's standard input, one command per line. The options are global ones
    // and so have to come before the word shell.
    Outcome shell(const std::string& script, const std::vector<std::string>& options = {}) {
        std::vector<std::string> args = options;
        args.push_back("shell");
        return run(args, script);
    }

    // The device's first start: every scheme file created from the
    // factory defaults.
    void firstStart() { ASSERT_EQ(run({"mode"}).status, 0); }

    const std::string& scratch() const { return m_strScratch; }
    // The folders sensorctl made in the scratch folder and left there.
    size_t leftFolders(const std::string& prefix) const {
        // Counts every entry whose name begins with the prefix, in the scratch folder itself and
        // not deeper, so the part of a name that differs from run to run does not matter.
        size_t left = 0;
        for (const auto& entry : fs::directory_iterator(m_strScratch))
            if (entry.path().filename().string().rfind(prefix, 0) == 0) ++left;
        return left;
    }
    std::string storedScheme(int scheme) const { return readFile(schemeFile(scheme)); }
    // Every file of the device folder with its bytes.
    std::map<std::string, std::string> snapshot() const {
        // Regular files only, keyed by host path. Two snapshots are equal when the same files hold
        // the same bytes; changed permissions and empty folders do not show.
        std::map<std::string, std::string> files;
        for (const auto& entry : fs::recursive_directory_iterator(root()))
            if (entry.is_regular_file()) files[entry.path().string()] = readHostFile(entry.path().string());
        return files;
    }

private:
    Outcome spawn(const std::vector<std::string>& argv, const std::string& input, const std::string& cwd) {
        ProgramPlace at;
        at.scratch = m_strScratch;
        at.cwd = cwd;
        at.dropped = {"SENSOR_DEVICE_ROOT=", "SENSORCTL_SAMPLE_TREE="};
        at.uid = m_nUid;
        return runProgram(argv, input, at);
    }

    std::string m_strScratch;
    int m_nUid = -1;
};

// ---- help ----------------------------------------------------------------

TEST_F(SensorctlTest, HelpListsEveryCommandAndEachCommandHasItsOwn) {
    Outcome help = run({"--help"});
    EXPECT_EQ(help.status, 0);
    EXPECT_EQ(help.err, "");
    const char* names[] = {"status",  "list",      "keys",    "get",      "set",          "all",       "scheme",
                           "mode",    "flush",     "reset",   "restore",  "restore-last", "focus-far", "focus-near",
                           "iris-up", "iris-down", "zoom-in", "zoom-out", "zoom",         "focus",     "style",
                           "merge",   "day",       "shell",   "demo"};
    // A command's entry is its name after a newline and two spaces, followed by a space or a line
    // end. That keeps "zoom" from being found in "zoom-in" and "restore" in "restore-last".
    for (const char* name : names) {
        SCOPED_TRACE(name);
        EXPECT_TRUE(contains(help.out, std::string("\n  ") + name + " ") ||
                    contains(help.out, std::string("\n  ") + name + "\n"));
        Outcome own = run({name, "--help"});
        EXPECT_EQ(own.status, 0);
        EXPECT_EQ(own.err, "");
        EXPECT_EQ(lines(own.out).at(0).rfind(std::string("usage: sensorctl [OPTIONS] ") + name, 0), 0u) << own.out;
        // "help NAME" and "NAME --help" must print the same text. The check after the loop works
        // because SetUp() has not started the program: a scheme file would show that one of these
        // runs had brought up the controller.
        EXPECT_EQ(run({"help", name}).out, own.out);
    }
    // Help needs no device: nothing was initialised, nothing written.
    EXPECT_FALSE(fileExists(schemeFile(0)));
}

// ---- usage errors --------------------------------------------------------

struct UsageCase {
    // The arguments after --root and --quiet. Two of the cases give an option a second time or
    // leave out its value, which is then reported for the one given here.
    std::vector<std::string> args;
    std::string line;  // the one line on standard error
};

TEST_F(SensorctlTest, UsageErrorsGetOneLineNamingTheInputExitTwoAndChangeNothing) {
    // Each input fails for one reason. "fluhs" follows a valid set, so joined commands have to be
    // checked before the first one runs. -2147483649 is one below the smallest 32-bit value, a
    // detail text of 512 characters is one too long, and "4O" ends in a letter. "hue" is close to
    // no key and gets no suggestion, while "brightnes" does.
    const std::vector<UsageCase> cases = {
        {{}, "sensorctl: no command given (see sensorctl --help)"},
        {{"frob"}, "sensorctl: unknown command 'frob' (see sensorctl --help)"},
        {{"--frob", "status"}, "sensorctl: unknown option '--frob' (see sensorctl --help)"},
        {{"get"}, "sensorctl: get: missing argument (usage: get KEY...)"},
        {{"get", "brightnes"},
         "sensorctl: get: unknown key 'brightnes' (did you mean 'brightness'? see 'sensorctl keys')"},
        {{"get", "hue"}, "sensorctl: get: unknown key 'hue' (see 'sensorctl keys')"},
        {{"get", "brightness,contarst"},
         "sensorctl: get: unknown key 'contarst' (did you mean 'contrast'? see 'sensorctl keys')"},
        {{"stauts"}, "sensorctl: unknown command 'stauts' (did you mean 'status'? see sensorctl --help)"},
        {{"set", "brightness=50", "--", "fluhs"},
         "sensorctl: unknown command 'fluhs' (did you mean 'flush'? see sensorctl --help)"},
        {{"set", "brightness=50", "--"}, "sensorctl: no command before or after '--' (see sensorctl --help)"},
        {{"status", "--", "shell"}, "sensorctl: shell: cannot be joined with other commands"},
        {{"set", "brightness=50,contrast"}, "sensorctl: set: 'contrast' is not KEY=VALUE"},
        {{"set", "--froce", "brightness=50"}, "sensorctl: set: unknown option '--froce' (did you mean '--force'?)"},
        {{"list", "--format", "xml"}, "sensorctl: list: --format 'xml' is neither text nor json"},
        {{"list", "--format"}, "sensorctl: list: --format needs a value FORMAT"},
        {{"list", "--format", "-q"}, "sensorctl: list: --format needs a value FORMAT"},
        {{"--root", "-q", "status"},
         "sensorctl: --root: needs a folder, not the option '-q' (write --root=VALUE for such a value)"},
        {{"--color", "sometimes", "status"}, "sensorctl: --color: 'sometimes' is none of auto, always, never"},
        {{"get", "0x1234"}, "sensorctl: get: unknown key 0x1234 (not in the key-command map; see 'sensorctl keys')"},
        {{"get", "12x"}, "sensorctl: get: '12x' is not a key number"},
        {{"set", "brightness=abc"}, "sensorctl: set: in 'brightness=abc': value 'abc' is not a number"},
        {{"set", "brightness=60", "contrast=4O"}, "sensorctl: set: in 'contrast=4O': value '4O' is not a number"},
        {{"set", "brightness=99999999999"},
         "sensorctl: set: in 'brightness=99999999999': value '99999999999' does not fit 32 bits (-2147483648 to "
         "2147483647)"},
        {{"set", "brightness=-2147483649"},
         "sensorctl: set: in 'brightness=-2147483649': value '-2147483649' does not fit 32 bits (-2147483648 to "
         "2147483647)"},
        {{"set", "brightness="}, "sensorctl: set: in 'brightness=': no value after '='"},
        {{"bogus"}, "sensorctl: unknown command 'bogus' (see sensorctl --help)"},
        {{"set", "bogus=1"}, "sensorctl: set: in 'bogus=1': unknown key 'bogus' (see 'sensorctl keys')"},
        {{"set", "brightness"}, "sensorctl: set: 'brightness' is not KEY=VALUE"},
        {{"set", "(34,50"}, "sensorctl: set: malformed pair text '(34,50' (expected groups such as (34,60)(2353,40))"},
        {{"set", "(34,50)x"},
         "sensorctl: set: malformed pair text '(34,50)x' (expected groups such as (34,60)(2353,40))"},
        {{"set", "(34;50)"},
         "sensorctl: set: malformed pair text '(34;50)' (expected groups such as (34,60)(2353,40))"},
        {{"set", "(34,50)(4660,1)"},
         "sensorctl: set: in '(34,50)(4660,1)': unknown key 4660 (not in the key-command map; see 'sensorctl keys')"},
        {{"set", "--no-cache"}, "sensorctl: set: missing argument (usage: set [OPTIONS] KEY=VALUE...)"},
        {{"scheme", "two"}, "sensorctl: scheme: 'two' is not a scheme number"},
        {{"scheme", "5"}, "sensorctl: scheme: scheme 5 out of range 0 to 4 (4 is the factory table)"},
        {{"scheme", "-1"}, "sensorctl: scheme: scheme -1 out of range 0 to 4 (4 is the factory table)"},
        {{"mode", "2"}, "sensorctl: mode: '2' is not a mode (0 manual, 1 automatic)"},
        {{"flush", "now"}, "sensorctl: flush: unexpected argument 'now' (usage: flush)"},
        {{"restore"}, "sensorctl: restore: missing argument (usage: restore KEY)"},
        {{"restore", "mirror,brightness"}, "sensorctl: restore: one KEY only (usage: restore KEY)"},
        {{"restore", "mirorr"},
         "sensorctl: restore: unknown key 'mirorr' (did you mean 'mirror'? see 'sensorctl keys')"},
        {{"zoom", "-1"}, "sensorctl: zoom: '-1' is not a position (a number, 0 or more)"},
        {{"focus", "1.5"}, "sensorctl: focus: '1.5' is not a position (a number, 0 or more)"},
        {{"all", "--pair"}, "sensorctl: all: unknown option '--pair' (did you mean '--pairs'?)"},
        {{"merge", "a", "b"}, "sensorctl: merge: missing argument (usage: merge STYLE DIVERSITY DETAIL)"},
        {{"trace", "on"}, "sensorctl: trace: only available inside the shell"},
        {{"--time", "24:00", "status"}, "sensorctl: --time: '24:00' is not a time HH:MM (00:00 to 23:59)"},
        {{"--time", "7", "status"}, "sensorctl: --time: '7' is not a time HH:MM (00:00 to 23:59)"},
        {{"--fps", "25,x", "status"}, "sensorctl: --fps: '25,x' is not a list of frame rates 1 to 1000, e.g. 25,30"},
        {{"--fps", "", "status"}, "sensorctl: --fps: '' is not a list of frame rates 1 to 1000, e.g. 25,30"},
        {{"--module-id", "three", "status"}, "sensorctl: --module-id: 'three' is not a number"},
        {{"--detail", std::string(512, 'x'), "status"}, "sensorctl: --detail: text of 512 characters, at most 511 fit"},
        {{"--root"}, "sensorctl: --root: needs a folder"},
        // Whatever the input holds, the error stays on its one line.
        {{"get", "bright\nness"},
         "sensorctl: get: unknown key 'bright\\nness' (did you mean 'brightness'? see 'sensorctl keys')"},
        {{"set", "brightness=6\x1b[0m"},
         "sensorctl: set: in 'brightness=6\\x1b[0m': value '6\\x1b[0m' is not a number"},
    };
    // A first run brings the device folder up; from then on every bad
    // command must leave it as it is.
    firstStart();
    const auto before = snapshot();
    for (const UsageCase& c : cases) {
        std::string shown;
        // Long arguments, such as the 512 characters given to --detail, would drown the trace
        // message of a failing case.
        for (const std::string& a : c.args) shown += a.size() > 40 ? " <long>" : " " + a;
        SCOPED_TRACE("sensorctl" + shown);
        Outcome r = run(c.args);
        EXPECT_EQ(r.status, 2);
        EXPECT_EQ(r.err, c.line + "\n");
        EXPECT_EQ(r.out, "");
        // Compared after each command and not once at the end, so that a failure names the command
        // that changed the folder.
        EXPECT_EQ(snapshot(), before);
    }
}

TEST_F(SensorctlTest, BadInputInTheMiddleOfASetAppliesNoneOfItsValues) {
    // The bad value stands between two good ones. An empty output with --trace on means that no
    // call was made at all, not even those of the controller's start.
    Outcome r = run({"--trace", "set", "brightness=61", "contrast=4.5", "mirror=1"});
    EXPECT_EQ(r.status, 2);
    // Not even the controller was started: no call reached the library.
    EXPECT_EQ(r.out, "");
    // A menu value by a label that the style does not have: the style is
    // read, then nothing is applied.
    r = run({"--trace", "set", "brightness=61", "expose_mode=Bogus", "mirror=1"});
    EXPECT_EQ(r.status, 2);
    EXPECT_EQ(r.err,
              "sensorctl: set: in 'expose_mode=Bogus': value 'Bogus' is none of the choices of KEY_EXPOSE_MODE: 0 "
              "(Auto), 1 (Shutter priority), 2 (Gain priority), 3 (Iris priority), 4 (Manual)\n");
    // Looks for the value 61 and not just for the key, because the start of the controller sends
    // the stored brightness by itself.
    EXPECT_EQ(r.out.find("KEY_BRIGHTNESS, set, 61"), std::string::npos);
    EXPECT_EQ(r.out.find("KEY_MIRROR, set, 1"), std::string::npos);
    Outcome after = run({"get", "brightness", "mirror"});
    EXPECT_EQ(after.out, "KEY_BRIGHTNESS = 50\nKEY_MIRROR = 0\n");
}

struct WordsCase {
    std::vector<std::string> args;
    int status;
    std::string out;
    std::string err;
};

// The page's words on the command line: keys by the words of their labels,
// menu values by their labels, and v4l2-ctl's spellings.
TEST_F(SensorctlTest, KeysAndChoicesByTheirLabelsAndTheSpellingsOfV4l2ctl) {
    // Status 2 stands for a command line that cannot be understood, such as a label shared by two
    // controls, and status 1 for one that was understood and then refused, such as brightness=620.
    // The fixed shutter is set by a menu label: 1/60 is the entry with value 8.
    const std::vector<WordsCase> cases = {
        {{"get", "zoom position"}, 0, "KEY_MZ_POSITION = 16384\n", ""},
        {{"get", "WDR strength,Fixed gain"}, 0, "KEY_WDR_STRG = 50\nKEY_FIX_GAIN = 20\n", ""},
        {{"get", "shutter"},
         2,
         "",
         "sensorctl: get: 'shutter' names 2 controls: max_shutter (Max shutter), fix_shutter (Fixed shutter); give "
         "one of them\n"},
        {{"set", "expose_mode=Manual"}, 0, "KEY_EXPOSE_MODE = 4\n", ""},
        {{"set", "exposure mode=shutter priority", "--", "set", "fixed shutter=1/60"},
         0,
         "KEY_EXPOSE_MODE = 1\nKEY_FIX_SHUTTER = 8\n",
         ""},
        {{"set", "brightness=Manual"},
         2,
         "",
         "sensorctl: set: in 'brightness=Manual': value 'Manual' is not a number\n"},
        // -C answers as v4l2-ctl does, -k with the values alone.
        {{"-C", "brightness,contrast"}, 0, "brightness: 50\ncontrast: 50\n", ""},
        {{"-k", "-C", "brightness,contrast"}, 0, "50\n50\n", ""},
        {{"-C", "brightness", "-k"}, 0, "50\n", ""},
        {{"-c", "brightness=61,contrast=40", "-C", "brightness"},
         0,
         "KEY_BRIGHTNESS = 61\nKEY_CONTRAST = 40\nbrightness: 61\n",
         ""},
        {{"--set-ctrl=sharpness=30", "--get-ctrl=sharpness"}, 0, "KEY_SHARPNESS = 30\nsharpness: 30\n", ""},
        {{"get", "--v4l2", "brightness"}, 0, "brightness: 50\n", ""},
        {{"get", "--concise", "brightness"}, 0, "50\n", ""},
        // --silent: the exit status and the errors only.
        {{"--silent", "-c", "brightness=62", "-C", "brightness"}, 0, "", ""},
        {{"--silent", "-c", "brightness=620"},
         1,
         "",
         "sensorctl: set: brightness=620 is out of range: KEY_BRIGHTNESS takes 0 to 100 (--force sends it all the "
         "same)\n"},
        {{"-C", "brightness", "status"}, 2, "", "sensorctl: -C/-c: takes no command after it but '-- COMMAND'\n"},
    };
    for (const WordsCase& c : cases) {
        std::string shown;
        for (const std::string& a : c.args) shown += " " + a;
        SCOPED_TRACE("sensorctl" + shown);
        Outcome r = run(c.args);
        EXPECT_EQ(r.status, c.status);
        EXPECT_EQ(r.out, c.out);
        // The cases set values without a flush, so many of them end with the warning about unsaved
        // changes, which is not what they are about.
        EXPECT_EQ(withoutUnsavedWarning(r.err), c.err);
    }
    // --list-ctrls is list, --list-ctrls-menus list --menus, --all status and list.
    EXPECT_EQ(run({"--list-ctrls"}).out, run({"list"}).out);
    EXPECT_EQ(run({"--list-ctrls-menus"}).out, run({"list", "--menus"}).out);
    // --all has to be the two outputs one after the other with nothing added, so the expected text
    // is put together from two separate runs.
    EXPECT_EQ(run({"--all"}).out, run({"status"}).out + run({"list"}).out);
}

// ---- status, keys, get, set, all -------------------------------------------

TEST_F(SensorctlTest, StatusReportsTheControllerOnTheSampleDevice) {
    Outcome r = run({"status"});
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.err, "");
    // A row of the schedule has 48 marks, one for each half hour. On the sample device scheme 0 is
    // enabled from 00:00 to 24:00 and wins all of them; the other schemes have the same window but
    // are disabled, so their rows stay empty.
    EXPECT_EQ(r.out,
              "sensor type    3\n"
              "sensor status  1 (ready)\n"
              "scheme         0\n"
              "mode           1 (automatic)\n"
              "schemes        4 (the factory table is scheme 4)\n"
              "  scheme 0  enabled   00:00-24:00  (current)\n"
              "  scheme 1  disabled  00:00-24:00\n"
              "  scheme 2  disabled  00:00-24:00\n"
              "  scheme 3  disabled  00:00-24:00\n"
              "schedule       00    03    06    09    12    15    18    21    24\n"
              "  scheme 0     ################################################\n"
              "  scheme 1     ................................................  disabled\n"
              "  scheme 2     ................................................  disabled\n"
              "  scheme 3     ................................................  disabled\n"
              "  active       000000000000000000000000000000000000000000000000\n"
              "               # wins, = a lower scheme wins, - no window (scheme 0), + a change\n"
              "parameters     " +
                  std::to_string(sampleTableSize()) +
                  " per table\n"
                  "version        IASIM 3.2.1 build 20261201\n"
                  "wdr item       shown\n");
}

struct ModuleCase {
    std::vector<std::string> options;
    std::string line;
};

TEST_F(SensorctlTest, ModuleOptionsAndFrameRatesReachInit) {
    // 0x10 is read as a hexadecimal number and shown as 16. With two schemes the factory table
    // becomes scheme 2, since it takes the number after the last user scheme. For the frame rates,
    // one fast rate in the list is enough to hide the WDR item: 25,60 hides it, 25,30 does not.
    const std::vector<ModuleCase> cases = {
        {{"--module-id", "9"}, "sensor type    9"},
        {{"--module-id", "0x10"}, "sensor type    16"},
        {{"--detail", "(max_scheme=2)(isInfrared=1)"}, "schemes        2 (the factory table is scheme 2)"},
        {{"--fps", "25,60"}, "wdr item       hidden"},
        {{"--fps", "50"}, "wdr item       hidden"},
        {{"--fps", "25,30"}, "wdr item       shown"},
    };
    for (const ModuleCase& c : cases) {
        SCOPED_TRACE(c.options.at(0) + " " + c.options.at(1));
        std::vector<std::string> args = c.options;
        args.push_back("status");
        Outcome r = run(args);
        EXPECT_EQ(r.status, 0);
        // The newline put in front lets a match at the start of a line also find the first line of
        // the output. With the one at the end, the whole line has to be equal.
        EXPECT_TRUE(contains("\n" + r.out, "\n" + c.line + "\n")) << r.out;
    }
    // Two schemes: scheme 3 is out of range there.
    Outcome r = run({"--detail", "(max_scheme=2)", "scheme", "3"});
    // With two user schemes the numbers run from 0 to 2, so scheme 3, which exists on the sample
    // device by default, is now refused as a usage error.
    EXPECT_EQ(r.status, 2);
    EXPECT_EQ(r.err, "sensorctl: scheme: scheme 3 out of range 0 to 2 (2 is the factory table)\n");
}

TEST_F(SensorctlTest, KeysListsTheKeyCommandMap) {
    Outcome r = run({"keys"});
    EXPECT_EQ(r.status, 0);
    std::vector<std::string> rows = lines(r.out);
    // One heading and 87 keys. A key added to the map or taken from it changes this number.
    ASSERT_EQ(rows.size(), 1u + 87u);
    EXPECT_EQ(rows[0], "key      command  handler          name");
    // The samples cover the different kinds of rows: a command equal to its key, a command that
    // differs from it (0x53 is sent as 0x55), a handler of its own for the mirror, and a scheme
    // key (0x1f40 is 8000) with neither command nor handler.
    EXPECT_EQ(rows[1], "0x22     0x22     doIaCmd          KEY_BRIGHTNESS");
    EXPECT_TRUE(contains(r.out, "\n0x53     0x55     doIaCmd          KEY_IRIS_SIZE\n"));
    EXPECT_TRUE(contains(r.out, "\n0x950    0x950    doMirror         KEY_MIRROR\n"));
    EXPECT_TRUE(contains(r.out, "\n0x1f40   -        NULL             KEY_SCHEME_ENABLE\n"));
}

struct KeyFormCase {
    std::string form;
    std::string line;
};

TEST_F(SensorctlTest, GetTakesKeysByNameShortNameAliasOrNumber) {
    const std::vector<KeyFormCase> cases = {
        {"KEY_BRIGHTNESS", "KEY_BRIGHTNESS = 50"}, {"key_brightness", "KEY_BRIGHTNESS = 50"},
        {"Brightness", "KEY_BRIGHTNESS = 50"},     {"34", "KEY_BRIGHTNESS = 50"},
        {"0x22", "KEY_BRIGHTNESS = 50"},           {"max_shutter", "KEY_MAX_SHUTTER = 8"},
        {"MAX-SHUTTER", "KEY_MAX_SHUTTER = 8"},    {"wdr", "KEY_WDR_MODE = 0"},
        {"8003", "KEY_SCHEME_END_HOUR = 24"},      {"r_gain", "KEY_R_GAIN = 128"},
    };
    // All forms go into one command. The answers must come in the order of the arguments, and a
    // key asked for several times is answered each time; nothing is sorted or merged.
    std::vector<std::string> args = {"get"};
    std::string expected;
    for (const KeyFormCase& c : cases) {
        args.push_back(c.form);
        expected += c.line + "\n";
    }
    Outcome r = run(args);
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.out, expected);
}

TEST_F(SensorctlTest, SetShowsWhatReachesTheLibraryAndTheVideoModule) {
    // The init of a command that sends nothing is the common prefix.
    Outcome idle = run({"--trace", "mode"});
    ASSERT_EQ(idle.status, 0);
    // Cuts the trace of the controller's start out of a run whose command sends nothing. The same
    // calls come first in the runs below, so what follows them is the work of the command alone.
    const std::string init = idle.out.substr(0, idle.out.rfind("mode 1 (automatic)\n"));
    ASSERT_TRUE(contains(init, "trace: ia_ioctrl(0x22 KEY_BRIGHTNESS, set, 50) = 0\n"));

    Outcome r = run({"--trace", "set", "brightness=60", "mirror=1", "(2353,40)"});
    EXPECT_EQ(r.status, 0);
    ASSERT_EQ(r.out.compare(0, init.size(), init), 0);
    // The last argument is a pair text: 2353 is 0x931, the contrast. The values are sent in the
    // order given, each traced call before the line with its result. The mirror goes to the video
    // module first and to the image-algorithm library second.
    EXPECT_EQ(r.out.substr(init.size()),
              "trace: ia_ioctrl(0x22 KEY_BRIGHTNESS, set, 60) = 0\n"
              "KEY_BRIGHTNESS = 60\n"
              "trace: notifyParam(0x950 KEY_MIRROR, 1) = 0\n"
              "trace: ia_ioctrl(0x950 KEY_MIRROR, set, 1) = 0\n"
              "KEY_MIRROR = 1\n"
              "trace: ia_ioctrl(0x931 KEY_CONTRAST, set, 40) = 0\n"
              "KEY_CONTRAST = 40\n");

    // A value the table holds already is not sent.
    Outcome same = run({"--trace", "set", "brightness=50"});
    EXPECT_EQ(same.out.substr(init.size()), "KEY_BRIGHTNESS = 50 (already applied)\n");
}

struct KeptValueCase {
    // The rates decide whether the WDR item is shown, and the script then runs in one shell on one
    // controller, so that the later lines see what the earlier ones left in the table.
    std::string fps;
    std::string script;
    std::string out;
};

TEST_F(SensorctlTest, SetShowsTheValueTheTableKeepsAndWhetherAnythingWasSent) {
    // A stream at 60 hides the WDR item: the library holds WDR at 0 and
    // sends nothing, whatever is asked for.
    const std::vector<KeptValueCase> cases = {
        {"25,60", "set wdr=1\nset --no-cache wdr=1\nget wdr\n",
         "KEY_WDR_MODE = 0 (asked for 1; nothing sent)\n"
         "KEY_WDR_MODE = 1 (nothing sent, not recorded)\n"
         "KEY_WDR_MODE = 0\n"},
        {"25,30", "set wdr=1\nset wdr=1\nset --no-cache wdr=0\nget wdr\n",
         "KEY_WDR_MODE = 1\n"
         "KEY_WDR_MODE = 1 (already applied)\n"
         "KEY_WDR_MODE = 0 (sent, not recorded)\n"
         "KEY_WDR_MODE = 1\n"},
    };
    for (const KeptValueCase& c : cases) {
        SCOPED_TRACE(c.fps);
        // The words after a value tell two things apart: whether a call was made and whether the
        // table took the value. In the 25,30 case the second wdr=1 equals the table and is not
        // sent, while wdr=0 with --no-cache is sent and the get after it still answers 1.
        Outcome r = shell(c.script, {"--fps", c.fps});
        EXPECT_EQ(r.status, 0);
        EXPECT_EQ(withoutUnsavedWarning(r.err), "");
        EXPECT_EQ(r.out, c.out);
    }
}

TEST_F(SensorctlTest, NoCacheSendsWithoutRecordingAndRestoreSendsTheStoredValue) {
    Outcome r = shell(
        "set --no-cache brightness=70\n"
        "get brightness\n"
        "trace on\n"
        "restore brightness\n");
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.err, "");
    // The get answers 50 because --no-cache left the table alone. The restore then sends 50
    // although the table already holds it; a set of 50 would have been skipped as already applied.
    // Tracing starts only after the first set, so that one call is not listed.
    EXPECT_EQ(r.out,
              "KEY_BRIGHTNESS = 70 (sent, not recorded)\n"
              "KEY_BRIGHTNESS = 50\n"
              "trace on\n"
              "trace: ia_ioctrl(0x22 KEY_BRIGHTNESS, set, 50) = 0\n"
              "KEY_BRIGHTNESS = 50 (restored)\n");
}

TEST_F(SensorctlTest, RestoreOfAKeyOutsideTheSchemeTableFails) {
    // zoom_in is a known key, so the command line is accepted and the failure comes when the
    // command runs: status 1, not 2.
    Outcome r = run({"restore", "zoom_in"});
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.out, "");
    EXPECT_EQ(r.err, "sensorctl: restore: KEY_ZOOM_IN is not in the scheme table: nothing to restore\n");
    // Without --quiet the library's own report of it comes first, on
    // standard error; standard output stays empty.
    Outcome loud = run({"restore", "zoom_in"}, "", true, false);
    EXPECT_EQ(loud.status, 1);
    EXPECT_EQ(loud.out, "");
    EXPECT_TRUE(contains(loud.err, "-1 != nPos"));
    // (The report's colour block ends with its reset sequence at the start
    // of the next line.)
    std::string last = lines(loud.err).back();
    // The reset sequence is four bytes long: escape, bracket, 0 and m. If it begins the last line
    // it is cut off, and the tool's own message is left to compare.
    if (last.rfind("\x1b[0m", 0) == 0) last.erase(0, 4);
    EXPECT_EQ(last, "sensorctl: restore: KEY_ZOOM_IN is not in the scheme table: nothing to restore");
}

TEST_F(SensorctlTest, AllPrintsTheCurrentSchemeAsTableOrPairText) {
    Outcome table = run({"all"});
    EXPECT_EQ(table.status, 0);
    std::vector<std::string> rows = lines(table.out);
    ASSERT_EQ(rows.size(), sampleTableSize());
    EXPECT_EQ(rows[0], "KEY_SCHEME_ENABLE = 1");
    EXPECT_EQ(rows[3], "KEY_SCHEME_END_HOUR = 24");
    EXPECT_EQ(rows[5], "KEY_BRIGHTNESS = 50");

    Outcome pairs = run({"all", "--pairs"});
    EXPECT_EQ(pairs.status, 0);
    // The text begins with the five scheme keys, 8000 to 8004, followed by the brightness, key 34.
    // Position 5 of a table is therefore the brightness, which other cases here rely on.
    EXPECT_EQ(pairs.out.rfind("(8000,1)(8001,0)(8002,0)(8003,24)(8004,0)(34,50)(2337,50)(2353,50)", 0), 0u);
    EXPECT_EQ(count(pairs.out, "("), sampleTableSize());
    EXPECT_EQ(pairs.out.back(), '\n');

    // The pair text goes back in as it came out.
    Outcome back = run({"set", pairs.out.substr(0, pairs.out.size() - 1)});
    // Without its final newline the text is one argument for set. Every value equals the table, so
    // each must be reported as already applied; one missing from the count would mean a pair that
    // did not survive the round trip.
    EXPECT_EQ(back.status, 0);
    EXPECT_EQ(count(back.out, "(already applied)"), sampleTableSize());
}

// ---- schemes, flush, persistence ----------------------------------------

TEST_F(SensorctlTest, FlushedSettingsPersistFromOneRunToTheNext) {
    firstStart();
    const std::string factory = storedScheme(0);
    // A set without a flush changes the running controller only. The next run reads the file again
    // and answers 50, and the file still has its first bytes.
    ASSERT_EQ(run({"set", "brightness=61"}).status, 0);
    EXPECT_EQ(run({"get", "brightness"}).out, "KEY_BRIGHTNESS = 50\n");  // not flushed
    EXPECT_EQ(storedScheme(0), factory);

    Outcome stored = shell("set brightness=61 contrast=39\nflush\n");
    EXPECT_EQ(stored.status, 0);
    EXPECT_EQ(stored.out, "KEY_BRIGHTNESS = 61\nKEY_CONTRAST = 39\nscheme 0 stored\n");
    std::vector<KeyVal> table = bytesToTable(storedScheme(0));
    // The expected file is the factory's with two values replaced. Comparing all bytes also shows
    // that no other record changed its value or its place.
    std::vector<KeyVal> expected = bytesToTable(factory);
    setValueIn(expected, KEY_BRIGHTNESS, 61);
    setValueIn(expected, KEY_CONTRAST, 39);
    EXPECT_EQ(storedScheme(0), tableBytes(expected));
    EXPECT_EQ(table.size(), sampleTableSize());

    Outcome next = run({"get", "brightness", "contrast"});
    EXPECT_EQ(next.out, "KEY_BRIGHTNESS = 61\nKEY_CONTRAST = 39\n");
}

TEST_F(SensorctlTest, SchemeModeAndTheFactoryTable) {
    // Manual mode has to come first, or the sensor thread would take the controller back to scheme
    // 0. The flush on scheme 4 must store nothing and still succeed. Going back to scheme 2 then
    // shows that its flushed value outlived the visit to the factory table.
    Outcome r = shell(
        "scheme\n"
        "mode\n"
        "mode 0\n"
        "scheme 2\n"
        "set brightness=72\n"
        "flush\n"
        "scheme 4\n"
        "flush\n"
        "scheme 2\n"
        "get brightness\n");
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.err, "");
    EXPECT_EQ(r.out,
              "scheme 0\n"
              "mode 1 (automatic)\n"
              "mode 0 (manual)\n"
              "scheme 2\n"
              "KEY_BRIGHTNESS = 72\n"
              "scheme 2 stored\n"
              "scheme 4 (factory table)\n"
              "factory table current: nothing stored\n"
              "scheme 2\n"
              "KEY_BRIGHTNESS = 72\n");
    // Position 5 is the brightness, after the five scheme keys. Scheme 0 is checked as well, to
    // see that the flush wrote into the file of the current scheme alone.
    EXPECT_EQ(bytesToTable(storedScheme(2)).at(5).value, 72);
    EXPECT_EQ(bytesToTable(storedScheme(0)).at(5).value, 50);
}

struct WindowCase {
    std::string settings;
    std::string line;
};

TEST_F(SensorctlTest, FlushRefusesABadWindowAndWritesNothing) {
    // In minutes: 23:00-01:00 is 1380 to 60, so it ends before it starts. 24:01 is 1441, past the
    // 1440 of a full day; that window also starts after its end, but the late start is what gets
    // reported. The last case sets the end minute only: with the stored end hour of 24 it ends at
    // 1470.
    const std::vector<WindowCase> cases = {
        {"scheme_start_hour=23 scheme_end_hour=1",
         "sensorctl: flush: scheme 0: window 23:00-01:00 does not start before it ends (507); nothing stored; a window "
         "cannot cross midnight: split it into 23:00-24:00 and 00:00-01:00 (two schemes)"},
        {"scheme_start_hour=24 scheme_start_min=1",
         "sensorctl: flush: scheme 0: window 24:01-24:00 starts after 24:00 (505); nothing stored; a window ends at "
         "24:00 at the latest and after its start"},
        {"scheme_end_min=30", "sensorctl: flush: scheme 0: window 00:00-24:30 ends after 24:00 (506); nothing stored"},
    };
    firstStart();
    const std::string stored = storedScheme(0);
    for (const WindowCase& c : cases) {
        SCOPED_TRACE(c.settings);
        Outcome r = shell("set " + c.settings + "\nflush\n");
        EXPECT_EQ(r.status, 1);
        EXPECT_EQ(withoutUnsavedWarning(r.err), c.line + "\n");
        // The file is compared after every refusal, because the shell has taken the bad values
        // into the running table and only the check in the flush keeps them from the file.
        EXPECT_EQ(storedScheme(0), stored);
    }
}

TEST_F(SensorctlTest, RestoreLastReturnsToTheLastFlush) {
    Outcome r = shell(
        "set contrast=41\n"
        "flush\n"
        "set contrast=42 brightness=43\n"
        "trace on\n"
        "restore-last\n"
        "trace off\n"
        "get contrast brightness\n");
    EXPECT_EQ(r.status, 0);
    // The brightness goes back to 50, since it was not changed before the flush, and the contrast
    // to 41. The trace lists just these two calls: values that already agree with the stored ones
    // are not sent. They come in the table's order, not in the order of the set.
    EXPECT_EQ(r.out,
              "KEY_CONTRAST = 41\n"
              "scheme 0 stored\n"
              "KEY_CONTRAST = 42\n"
              "KEY_BRIGHTNESS = 43\n"
              "trace on\n"
              "trace: ia_ioctrl(0x22 KEY_BRIGHTNESS, set, 50) = 0\n"
              "trace: ia_ioctrl(0x931 KEY_CONTRAST, set, 41) = 0\n"
              "scheme 0 as last flushed\n"
              "trace off\n"
              "KEY_CONTRAST = 41\n"
              "KEY_BRIGHTNESS = 50\n");
}

TEST_F(SensorctlTest, ResetRecreatesEverySchemeFromTheFactoryDefaults) {
    firstStart();
    const std::string factory0 = storedScheme(0);
    const std::string factory3 = storedScheme(3);
    ASSERT_EQ(shell("set brightness=66\nflush\nmode 0\nscheme 3\nset contrast=33\nflush\n").status, 0);
    // Makes sure that both files differ from the factory's before the reset; otherwise the
    // comparison after it would hold without any work done. Schemes 0 and 3 stand for the current
    // scheme and one that is not current.
    ASSERT_NE(storedScheme(0), factory0);
    ASSERT_NE(storedScheme(3), factory3);
    Outcome r = run({"reset"});
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.out, "every scheme back to the factory defaults\nscheme 0\n");
    EXPECT_EQ(storedScheme(0), factory0);
    EXPECT_EQ(storedScheme(3), factory3);
}

// ---- lens ----------------------------------------------------------------

struct HonestCase {
    // The lines of a shell script with its output and errors. The status is that of the whole
    // shell, so a script can go on after a refused line and still end with 1.
    std::string script;
    int status;
    std::string out;
    std::string err;
};

// What a command did, said as it is: a set on the factory table reaches
// the library though the table keeps its default, a scheme that the
// sensor thread takes back at once is warned of, a lens position outside
// the style's range is refused as set refuses it.
TEST_F(SensorctlTest, CommandsSayWhatTheCameraDoesWithTheirValues) {
    const std::string back =
        "sensorctl: warning: scheme 1: automatic mode: the sensor thread switches back to scheme 0 within a second, "
        "as the time windows choose it now; switch to manual mode first to stay on scheme 1 ('mode 0 -- scheme "
        "1')\n";
    // Selecting scheme 0 gives no warning, since its all-day window is what automatic mode chooses
    // anyway, and neither does scheme 1 in manual mode. After the refused zoom the second line
    // still runs and shows the position unchanged. The factory table keeps 50 even though 20 was
    // sent, so get reports the difference.
    const std::vector<HonestCase> cases = {
        {"mode 0\nscheme 4\ntrace on\nset brightness=20\nget brightness", 0,
         "mode 0 (manual)\nscheme 4 (factory table)\ntrace on\ntrace: ia_ioctrl(0x22 KEY_BRIGHTNESS, set, 20) = 0\n"
         "KEY_BRIGHTNESS = 20 (sent; the factory table keeps 50: choose a user scheme to keep a value)\n"
         "KEY_BRIGHTNESS = 50 (in the table; not applied to the pipeline yet: the next set sends it)\n",
         ""},
        {"scheme 1", 0, "scheme 1\n", back},
        {"mode 0\nscheme 1", 0, "mode 0 (manual)\nscheme 1\n", ""},
        {"scheme 0", 0, "scheme 0\n", ""},
        {"zoom 99999\nzoom", 1, "zoom position 16384, ratio 1.000x\n",
         "sensorctl: zoom: zoom 99999 is out of range: KEY_MZ_POSITION takes 0 to 32768; nothing was moved\n"},
        {"focus 10001", 1, "",
         "sensorctl: focus: focus 10001 is out of range: KEY_MF_POSITION takes 0 to 10000; nothing was moved\n"},
    };
    for (const HonestCase& c : cases) {
        SCOPED_TRACE(c.script);
        Outcome r = shell(c.script + "\n");
        EXPECT_EQ(r.status, c.status);
        EXPECT_EQ(r.out, c.out);
        EXPECT_EQ(withoutUnsavedWarning(r.err), c.err);
    }
}

struct LensCase {
    std::string script;
    std::string out;
};

TEST_F(SensorctlTest, LensOperationsPrintPositionsAndTheZoomRatio) {
    // A zoom step is 256 and a focus step 16: 16384 becomes 16640, 5000 becomes 5016. The second
    // zoom-out stays at 16384, where stepping back stops. The iris commands first put the exposure
    // into mode 3. In these scripts the line mode starts the controller before tracing is on,
    // which keeps the calls of the start out of the output.
    const std::vector<LensCase> cases = {
        {"zoom", "zoom position 16384, ratio 1.000x\n"},
        {"zoom-in", "zoom position 16640, ratio 1.032x\n"},
        {"zoom-in\nzoom-out\nzoom-out", "zoom position 16640, ratio 1.032x\nzoom position 16384, ratio 1.000x\n"
                                        "zoom position 16384, ratio 1.000x\n"},
        {"zoom 20480", "zoom position 20480, ratio 1.500x\n"},
        {"zoom 24576", "zoom position 24576, ratio 2.000x\n"},
        {"zoom 31424", "zoom position 31424, ratio 16.000x\n"},
        {"focus", "focus position 5000\n"},
        {"focus-far\nfocus-far", "focus position 5016\nfocus position 5032\n"},
        {"focus-near", "focus position 4984\n"},
        {"focus 7000", "focus position 7000\n"},
        {"mode\ntrace on\niris-up", "mode 1 (automatic)\ntrace on\ntrace: ia_ioctrl(0x10 KEY_EXPOSE_MODE, set, 3) = 0\n"
                              "trace: ia_ioctrl(0x53 KEY_IRIS_UP, set, 1) = 0\niris-up done\n"},
        {"mode\ntrace on\niris-down", "mode 1 (automatic)\ntrace on\ntrace: ia_ioctrl(0x10 KEY_EXPOSE_MODE, set, 3) = 0\n"
                                "trace: ia_ioctrl(0x54 KEY_IRIS_DOWN, set, 1) = 0\niris-down done\n"},
    };
    for (const LensCase& c : cases) {
        SCOPED_TRACE(c.script);
        Outcome r = shell(c.script + "\n");
        EXPECT_EQ(r.status, 0);
        EXPECT_EQ(r.out, c.out);
    }
}

// ---- style and merge -------------------------------------------------------

TEST_F(SensorctlTest, StyleIsTheCleanDynamicStyleDocument) {
    // Run without --quiet, to show that the document on standard output stays free of reports even
    // when they are allowed: it has to begin with the XML declaration.
    Outcome r = run({"style"}, "", true, false);
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.out.rfind("<?xml", 0), 0u);
    EXPECT_TRUE(contains(r.out, "<param id=\"34\""));
    // The library's range traces are no failed checks: shown only with -v,
    // and then on standard error, not in the document.
    EXPECT_FALSE(contains(r.out, "dnaParamList"));
    EXPECT_EQ(r.err, "");
    Outcome verbose = run({"-v", "style"}, "", true, false);
    // The verbose run must give the same document, so that output sent to a file or another
    // program does not depend on the option.
    EXPECT_EQ(verbose.out, r.out);
    EXPECT_TRUE(contains(verbose.err, "dnaParamList"));
    // The sample module has the infrared tab and no lens tab.
    EXPECT_EQ(tabKeys(r.out), (std::vector<std::string>{"scheme", "image", "exposure", "wb", "daynight", "infrared",
                                                        "nr", "wdr", "enhance", "mirror", "focus", "offset"}));
}

// The style documents of the sample device tree.
const std::string kSampleStyles = std::string(SENSORCTL_SAMPLE_TREE) + "/hd1/moduleConfig/sensorConfig";
// Built from the constant above while the program starts. Constants of one file are set up in the
// order they are written, so this one has to stay below it.
const std::string kSampleStyle = kSampleStyles + "/style/Style.xml";
const std::string kSampleDiversity = kSampleStyles + "/styleDiversity/StyleDiversity.xml";

struct MergeCase {
    std::string detail;
    std::vector<std::string> tabs;
};

TEST_F(SensorctlTest, MergeAppliesTheDiversityRulesOfTheDetailWithoutADevice) {
    // The rules work on the fields of the detail text: isInfrared=0 takes the infrared tab away
    // and lens=motor brings the lens tab in. The second detail says nothing about the lens and
    // gets no lens tab, the same as lens=fixed.
    const std::vector<MergeCase> cases = {
        {"(max_scheme=4)(isInfrared=1)(lens=fixed)",
         {"scheme", "image", "exposure", "wb", "daynight", "infrared", "nr", "wdr", "enhance", "mirror", "focus",
          "offset"}},
        {"(isInfrared=0)", {"scheme", "image", "exposure", "wb", "daynight", "nr", "wdr", "enhance", "mirror",
                            "focus", "offset"}},
        {"(isInfrared=1)(lens=motor)", {"scheme", "image", "exposure", "wb", "daynight", "infrared", "nr", "wdr",
                                        "enhance", "mirror", "focus", "lens", "offset"}},
    };
    for (const MergeCase& c : cases) {
        SCOPED_TRACE(c.detail);
        // No --root is given, as merge needs no device. The check below that no default device
        // folder was created depends on that, because a command that uses the device would make
        // one in the working folder.
        Outcome r = run({"merge", kSampleStyle, kSampleDiversity, c.detail}, "", false, true);
        EXPECT_EQ(r.status, 0);
        EXPECT_EQ(r.err, "");
        EXPECT_EQ(r.out.rfind("<?xml", 0), 0u);
        EXPECT_EQ(tabKeys(r.out), c.tabs);
    }
    // No device folder was made, and the merge's scratch folder is gone.
    EXPECT_FALSE(fs::exists(scratch() + "/sensorctl-device"));
    EXPECT_EQ(leftFolders("sensorctl-merge"), 0u);

    Outcome missing = run({"merge", scratch() + "/none.xml", kSampleDiversity, "(a=1)"});
    EXPECT_EQ(missing.status, 1);
    EXPECT_EQ(missing.err,
              "sensorctl: merge: cannot read the style '" + scratch() + "/none.xml': No such file or directory\n");
}

struct BadDocumentCase {
    std::string styleText;      // "" for the sample style
    std::string diversityText;  // "" for the sample diversity
    std::string line;           // {STYLE} and {DIVERSITY} stand for the paths
};

std::string withPaths(std::string text, const std::string& style, const std::string& diversity) {
    // Replaces the first occurrence of each mark and leaves a text without the mark as it is. The
    // text is taken by value, so the table of cases is not changed. "style '{STYLE}'" with the
    // path /tmp/s.xml becomes "style '/tmp/s.xml'".
    for (const auto& [mark, path] : {std::make_pair(std::string("{STYLE}"), style),
                                     std::make_pair(std::string("{DIVERSITY}"), diversity)}) {
        size_t pos = text.find(mark);
        if (pos != std::string::npos) text.replace(pos, mark.size(), path);
    }
    return text;
}

TEST_F(SensorctlTest, MergeNamesADocumentThatIsNotWellFormedAndPrintsNothing) {
    const std::vector<BadDocumentCase> cases = {
        {"<?xml version=\"1.0\"?>\n<style>\n<tab key=\"a\">\n</style>\n", "",
         "sensorctl: merge: the style '{STYLE}' is not a well-formed XML document: error reading end tag at line 4, "
         "column 1"},
        {"", "<!-- no rule at all -->\n",
         "sensorctl: merge: the diversity '{DIVERSITY}' is not a well-formed XML document: no element"},
        {"\n", "", "sensorctl: merge: the style '{STYLE}' is not a well-formed XML document: error document empty"},
    };
    for (const BadDocumentCase& c : cases) {
        SCOPED_TRACE(c.line);
        std::string style = kSampleStyle, diversity = kSampleDiversity;
        // An empty text in a case means the sample document, so that one of the two inputs is good
        // and the message has to name the other.
        if (!c.styleText.empty()) {
            style = scratch() + "/style.xml";
            // The temporary stream closes with the statement, so the file is complete before the
            // program opens it.
            std::ofstream(style, std::ios::binary) << c.styleText;
        }
        if (!c.diversityText.empty()) {
            diversity = scratch() + "/diversity.xml";
            std::ofstream(diversity, std::ios::binary) << c.diversityText;
        }
        Outcome r = run({"merge", style, diversity, "(isInfrared=1)"}, "", false, true);
        EXPECT_EQ(r.status, 1);
        EXPECT_EQ(r.out, "");
        EXPECT_EQ(r.err, withPaths(c.line, style, diversity) + "\n");
    }
    // A folder opens like a file but holds no document.
    Outcome folder = run({"merge", kSampleStyles + "/style", kSampleDiversity, "(a=1)"}, "", false, true);
    // The path can be read in one sense, as a folder opens for reading, so this case needs its own
    // message; the status is that of any document that cannot be read.
    EXPECT_EQ(folder.status, 1);
    EXPECT_EQ(folder.out, "");
    EXPECT_EQ(folder.err, "sensorctl: merge: cannot read the style '" + kSampleStyles + "/style': it is a folder\n");
}

// ---- day -------------------------------------------------------------------

const char kDaytimeScheme2[] =
    "mode 0\n"
    "set scheme_enable=0\n"
    "flush\n"
    "scheme 2\n"
    "set scheme_enable=1 scheme_start_hour=8 scheme_end_hour=18 brightness=70\n"
    "flush\n";

TEST_F(SensorctlTest, DayPrintsEveryAutomaticSwitchWithItsTime) {
    // Stored by a run of its own, because day starts the controller afresh. Scheme 0 is disabled
    // and scheme 2 enabled from 08:00 to 18:00, so outside these hours no window is open and the
    // controller falls back to scheme 0.
    ASSERT_EQ(shell(kDaytimeScheme2).status, 0);
    Outcome r = run({"day"});
    EXPECT_EQ(r.status, 0);
    // The timeline follows from the switches: 16 half hours of scheme 0 up to 08:00, 20 of scheme
    // 2 up to 18:00, and 12 of scheme 0 up to 24:00. Day and night change at 06:00 and 18:00,
    // independently of the schemes, which gives 12, 24 and 12 marks.
    EXPECT_EQ(r.out,
              "00:00:00  scheme 0, night, mode 1 (automatic)\n"
              "06:00:00  day\n"
              "08:00:00  scheme 0 -> 2\n"
              "18:00:00  night\n"
              "18:00:00  scheme 2 -> 0\n"
              "24:00:00  end of the day: 2 switches\n"
              "timeline       00    03    06    09    12    15    18    21    24\n"
              "  scheme       000000000000000022222222222222222222000000000000\n"
              "  day/night    nnnnnnnnnnnnddddddddddddddddddddddddnnnnnnnnnnnn\n"
              "               each mark: the half hour from its start; d day, n night\n");

    // From 07:00: the first switch at 08:00, the last day ends the next morning.
    Outcome late = run({"--time", "07:00", "--trace", "day"});
    EXPECT_EQ(late.status, 0);
    // The trace of the controller's start comes first and is skipped by starting at the first line
    // of the day itself.
    const std::string tail = late.out.substr(late.out.find("07:00:00  scheme 0"));
    // A day that starts at 07:00 runs to 07:00 of the next, and times after midnight are marked
    // +1d. Each switch sends one value, as the brightness is all that differs between the two
    // schemes apart from their windows. In the timeline, scheme 2 begins after two marks, at
    // 08:00.
    EXPECT_EQ(tail,
              "07:00:00  scheme 0, day, mode 1 (automatic)\n"
              "trace: ia_ioctrl(0x22 KEY_BRIGHTNESS, set, 70) = 0\n"
              "08:00:00  scheme 0 -> 2\n"
              "18:00:00  night\n"
              "trace: ia_ioctrl(0x22 KEY_BRIGHTNESS, set, 50) = 0\n"
              "18:00:00  scheme 2 -> 0\n"
              "06:00:00+1d  day\n"
              "07:00:00+1d  end of the day: 2 switches\n"
              "timeline       07    10    13    16    19    22    01    04    07\n"
              "  scheme       002222222222222222222200000000000000000000000000\n"
              "  day/night    ddddddddddddddddddddddnnnnnnnnnnnnnnnnnnnnnnnndd\n"
              "               each mark: the half hour from its start; d day, n night\n");
}

TEST_F(SensorctlTest, DayInManualModeSwitchesNothing) {
    ASSERT_EQ(shell(kDaytimeScheme2).status, 0);
    Outcome r = shell("scheme 0\nmode 0\nday\n");
    EXPECT_EQ(r.status, 0);
    // Scheme 2's window is open for ten hours here, yet no switch happens. Day and night still
    // change, since the mode concerns the choice of the scheme only.
    EXPECT_EQ(r.out,
              "scheme 0\n"
              "mode 0 (manual)\n"
              "00:00:00  scheme 0, night, mode 0 (manual: no automatic switch)\n"
              "06:00:00  day\n"
              "18:00:00  night\n"
              "24:00:00  end of the day: 0 switches\n"
              "timeline       00    03    06    09    12    15    18    21    24\n"
              "  scheme       000000000000000000000000000000000000000000000000\n"
              "  day/night    nnnnnnnnnnnnddddddddddddddddddddddddnnnnnnnnnnnn\n"
              "               each mark: the half hour from its start; d day, n night\n");
}

// A forced day holds through the night hours of the schedule.
TEST_F(SensorctlTest, DayFollowsAForcedDayNightMode) {
    // The mode is flushed first because the day is run by a new start of the controller, which
    // reads the stored value.
    ASSERT_EQ(shell("set dn_mode=1\nflush\n").status, 0);
    Outcome r = run({"day"});
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.out,
              "00:00:00  scheme 0, day, mode 1 (automatic)\n"
              "24:00:00  end of the day: 0 switches\n"
              "timeline       00    03    06    09    12    15    18    21    24\n"
              "  scheme       000000000000000000000000000000000000000000000000\n"
              "  day/night    dddddddddddddddddddddddddddddddddddddddddddddddd\n"
              "               each mark: the half hour from its start; d day, n night\n");
}

// ---- shell, default folder, demo -------------------------------------------

TEST_F(SensorctlTest, ShellRunsAScriptOnOneInitAndGoesOnAfterErrors) {
    Outcome r = shell(
        "# a comment, then a blank line\n"
        "\n"
        "get brightness\n"
        "set brightness=x\n"
        "  set   brightness=62  \n"
        "shell\n"
        "get 'brightness' \"contrast\"\n"
        "quit\n"
        "get brightness\n",
        {"--trace"});
    // The status comes from the refused lines, although later lines succeeded. The get after quit
    // is not run, or the brightness would be printed once more at the end of the output.
    EXPECT_EQ(r.status, 2);
    EXPECT_EQ(r.err,
              "sensorctl: set: in 'brightness=x': value 'x' is not a number\n"
              "sensorctl: shell: not available inside the shell\n"
              "sensorctl: warning: scheme 0 has changes that no flush stored (brightness 50 -> 62); they are lost as "
              "the shell ends: a 'flush' line stores the current scheme\n");
    // One init: the dynamic command list is asked for once, at init.
    EXPECT_EQ(count(r.out, "IA_CMD_DYNAMIC_PARAMS_CMDS_GET"), 1u);
    EXPECT_FALSE(contains(r.out, "sensorctl>"));  // no prompt without a terminal
    // Starts at the first result, behind the trace of the controller's start. The refused set
    // leaves nothing here, and the quoted words of the last get are read as two separate keys.
    const std::string tail = r.out.substr(r.out.find("KEY_BRIGHTNESS = 50\n"));
    EXPECT_EQ(tail,
              "KEY_BRIGHTNESS = 50\n"
              "trace: ia_ioctrl(0x22 KEY_BRIGHTNESS, set, 62) = 0\n"
              "KEY_BRIGHTNESS = 62\n"
              "KEY_BRIGHTNESS = 62\n"
              "KEY_CONTRAST = 50\n");
}

TEST_F(SensorctlTest, ShellErrorLinesShowControlBytesEscaped) {
    // The zero byte is joined as a character, because a string literal with the byte inside would
    // end there when turned into a std::string. The byte must not cut the command short, and the
    // line after it must still run.
    Outcome r = shell(std::string("fr") + '\0' + "ob\nget brightness\n");
    EXPECT_EQ(r.status, 2);
    EXPECT_EQ(r.err, "sensorctl: unknown command 'fr\\x00ob' (see sensorctl --help)\n");
    EXPECT_EQ(r.out, "KEY_BRIGHTNESS = 50\n");
}

// Every file of the folder, as relative paths.
std::vector<std::string> folderFiles(const std::string& folder) {
    // A folder that does not exist gives an empty list and no exception, as both the start and
    // each step report errors through ec. The caller needs that for its absent folder. The list is
    // sorted because the order in which a folder is read is not fixed.
    std::vector<std::string> files;
    std::error_code ec;
    for (auto it = fs::recursive_directory_iterator(folder, ec); !ec && it != fs::recursive_directory_iterator();
         it.increment(ec))
        files.push_back(fs::relative(it->path(), folder).string());
    std::sort(files.begin(), files.end());
    return files;
}

// A folder named without a device tree is refused before anything runs,
// naming what it lacks, and nothing is written into it; --create makes a
// new tree, only where the folder does not exist or is empty.
TEST_F(SensorctlTest, FolderWithoutADeviceTreeIsRefusedAndCreatingOneIsAskedFor) {
    // Three states: an empty folder, one with only one of the two needed files, and one that does
    // not exist. In the second, --create must be refused as well, since it could mix a new tree
    // with files that belong to someone.
    const std::string empty = scratch() + "/empty", stray = scratch() + "/stray", absent = scratch() + "/absent";
    fs::create_directories(empty);
    fs::create_directories(stray + "/hd1/moduleConfig");
    std::ofstream(stray + "/hd1/moduleConfig/moduleConfig.xml") << "<modules/>";
    const std::string missingBoth =
        "/hd1/moduleConfig/moduleConfig.xml and "
        "/mnt/mtd/code/factory_setting/machineinfo.ini are missing; nothing was written";
    struct Case {
        std::string folder;
        std::vector<std::string> extra;
        int status;
        std::string err;
    } cases[] = {
        {empty,
         {},
         1,
         "sensorctl: --root: '" + empty + "' holds no device tree: " + missingBoth +
             " (--create makes a device tree there from the sample device tree)\n"},
        {stray,
         {},
         1,
         "sensorctl: --root: '" + stray +
             "' holds no device tree: /mnt/mtd/code/factory_setting/machineinfo.ini is missing; nothing was written "
             "(--create makes a device tree in an empty folder only)\n"},
        {stray,
         {"--create"},
         1,
         "sensorctl: --root: '" + stray +
             "' holds no device tree: /mnt/mtd/code/factory_setting/machineinfo.ini is missing; nothing was written "
             "(--create makes a device tree in an empty folder only)\n"},
        {absent,
         {},
         1,
         "sensorctl: --root: '" + absent +
             "' does not exist (--create makes a device tree there from the sample device tree)\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.folder + (c.extra.empty() ? "" : " " + c.extra[0]));
        // Taken anew for each case and compared after it, so a refusal that leaves even one file
        // behind fails. For the absent folder both lists are empty, and its existence is checked
        // after the loop.
        const std::vector<std::string> before = folderFiles(c.folder);
        std::vector<std::string> args{"--root", c.folder};
        args.insert(args.end(), c.extra.begin(), c.extra.end());
        args.insert(args.end(), {"get", "brightness"});
        // The arguments bring their own --root, so run() must not add the fixture's.
        Outcome r = run(args, "", false, true);
        EXPECT_EQ(r.status, c.status);
        EXPECT_EQ(r.out, "");
        EXPECT_EQ(r.err, c.err);
        EXPECT_EQ(folderFiles(c.folder), before) << "nothing written";
    }
    EXPECT_FALSE(fs::exists(absent));

    const std::string sample = SENSORCTL_SAMPLE_TREE;
    // Has to come after the refusals, because it turns both folders into device trees. A folder
    // that is empty and one that is missing must give the same result.
    for (const std::string& folder : {empty, absent}) {
        Outcome made = run({"--root", folder, "--create", "--sample", sample, "get", "brightness"}, "", false, true);
        EXPECT_EQ(made.status, 0) << made.err;
        EXPECT_EQ(made.out, "KEY_BRIGHTNESS = 50\n");
        EXPECT_EQ(made.err, "sensorctl: note: created the device folder " + folder + " from the sample device tree " +
                                sample + "\n");
        // The scheme file shows that the command really ran on the new tree after it was copied,
        // and not just that the copy was made.
        EXPECT_TRUE(fs::exists(folder + schemeFile(0)));
        // The tree now exists: --create is no longer needed, nor harmful.
        EXPECT_EQ(run({"--root", folder, "get", "brightness"}, "", false, true).err, "");
        EXPECT_EQ(run({"--root", folder, "--create", "get", "brightness"}, "", false, true).err, "");
    }
}

TEST_F(SensorctlTest, ShellExitStatusIsTheWorstOfItsCommands) {
    EXPECT_EQ(shell("get brightness\nmode 1\n").status, 0);
    // An end hour of 0 gives the window 00:00-00:00, which does not start before it ends, so the
    // flush fails. The get after it still runs and succeeds, but the status stays at 1.
    Outcome failed = shell("set scheme_end_hour=0\nflush\nget brightness\n");
    EXPECT_EQ(failed.status, 1);
    EXPECT_EQ(failed.out, "KEY_SCHEME_END_HOUR = 0\nKEY_BRIGHTNESS = 50\n");
    // A usage error followed by a failed flush: the result is 2, the higher of the two, and not
    // the status of the last command.
    EXPECT_EQ(shell("flush now\nset scheme_end_hour=0\nflush\n").status, 2);
}

TEST_F(SensorctlTest, WithoutRootAWorkingFolderIsSeededOnFirstUseAndKept) {
    const std::string sample = SENSORCTL_SAMPLE_TREE;
    // No --root is given and the working folder is the scratch folder, so the new device folder
    // appears there. It lasts from run to run within this case, which is what the later runs
    // depend on.
    Outcome first = run({"--sample", sample, "set", "brightness=63"}, "", false, true);
    EXPECT_EQ(first.status, 0);
    EXPECT_EQ(first.err, "sensorctl: note: created the device folder ./sensorctl-device from the sample device tree " +
                             sample +
                             "\n"
                             "sensorctl: warning: scheme 0 has changes that no flush stored (brightness 50 -> 63); "
                             "they are lost as this run ends: join '-- flush' to the command (sensorctl set ... -- "
                             "flush, sensorctl -c ... -- flush) or give --flush (sensorctl --flush -c ..., sensorctl "
                             "set --flush ...)\n");
    EXPECT_TRUE(fs::exists(scratch() + "/sensorctl-device" + schemeFile(0)));
    // The first run did not flush its value, so it is set and stored here. This run works in the
    // folder that is there by now and needs no --sample.
    ASSERT_EQ(run({"shell"}, "set brightness=63\nflush\n", false, true).status, 0);
    Outcome second = run({"get", "brightness"}, "", false, true);
    // An empty standard error shows that the folder was found and not created a second time; a new
    // one would also have answered 50 and not 63.
    EXPECT_EQ(second.err, "");
    EXPECT_EQ(second.out, "KEY_BRIGHTNESS = 63\n");

    Outcome noSample =
        run({"--root", scratch() + "/fresh", "--create", "--sample", scratch() + "/none", "status"}, "", false, true);
    // A sample tree that does not exist is a failure of the run, status 1, and not of the command
    // line.
    EXPECT_EQ(noSample.status, 1);
    EXPECT_EQ(noSample.err, "sensorctl: sample device tree '" + scratch() +
                                "/none' not found (name one with --sample or SENSORCTL_SAMPLE_TREE)\n");
}

TEST_F(SensorctlTest, DemoToursAFreshFolderAndRemovesIt) {
    Outcome r = run({"demo"}, "", false, false);
    EXPECT_EQ(r.status, 0) << r.err;
    // Shown as what it is: two shell sessions, each one run of the controller.
    EXPECT_TRUE(contains(r.out, "\n$ sensorctl --time 00:00 shell\nsensorctl> # What the controller holds"));
    // The tour has two sessions, and each has to be opened and closed once. The patterns hold
    // whole lines, so a mention of the command inside other text is not counted.
    EXPECT_EQ(count(r.out, "\n$ sensorctl --time 00:00 shell\n"), 2u);
    EXPECT_EQ(count(r.out, "\nsensorctl> quit\n"), 2u);
    EXPECT_TRUE(contains(r.out, "sensorctl> status\n"));
    EXPECT_TRUE(contains(r.out,
                         "sensorctl> trace on\nsensorctl> set brightness=60 contrast=40 mirror=1\n"
                         "trace: ia_ioctrl(0x22 KEY_BRIGHTNESS, set, 60) = 0\n"));
    EXPECT_TRUE(contains(r.out,
                         "sensorctl> get brightness contrast mirror\n"
                         "KEY_BRIGHTNESS = 60\nKEY_CONTRAST = 40\nKEY_MIRROR = 1\n"));
    EXPECT_TRUE(contains(r.out, "08:00:00  scheme 0 -> 2\n"));
    // The refusal the tour shows is in its transcript, under the command.
    EXPECT_TRUE(contains(r.out,
                         "sensorctl> flush\n"
                         "sensorctl: flush: scheme 2: window 08:00-07:00 does not start before it ends (507); "
                         "nothing stored; a window cannot cross midnight: split it into 08:00-24:00 and 00:00-07:00 "
                         "(two schemes)\nsensorctl> restore-last\n"))
        << r.out;
    // The refused flush is part of the tour and belongs in the transcript on standard output, so
    // nothing may reach standard error and the status is still 0.
    EXPECT_EQ(r.err, "");
    // Equal output of two tours means that it holds nothing that varies, such as the name of the
    // temporary folder or the time of the host.
    EXPECT_EQ(run({"demo"}, "", false, false).out, r.out);  // every tour prints the same
    std::vector<std::string> left;
    for (const auto& entry : fs::directory_iterator(scratch())) left.push_back(entry.path().filename().string());
    std::sort(left.begin(), left.end());
    // These three files are the captured streams of the run itself. The list is compared whole, so
    // a folder left under whatever name would show.
    EXPECT_EQ(left, (std::vector<std::string>{"stderr", "stdin", "stdout"}));
}

TEST_F(SensorctlTest, DemoTakesTheTraceAndModuleOptions) {
    // --trace: every step traced, the first start of the controller too.
    Outcome traced = run({"--trace", "demo"}, "", false, true);
    EXPECT_EQ(traced.status, 0) << traced.err;
    EXPECT_EQ(count(traced.out, "\n$ sensorctl --trace --time 00:00 shell\n"), 2u);
    // With --trace given from the start, the tour leaves out its own step that turns tracing on,
    // which the plain tour has.
    EXPECT_EQ(count(traced.out, "trace on"), 0u);
    // In the traced tour the controller's start shows up under the first command, because the
    // shell starts it only when a command needs it.
    EXPECT_TRUE(contains(traced.out,
                         "\nsensorctl> status\n"
                         "trace: ia_ioctrl(0x1010 IA_CMD_DYNAMIC_PARAMS_CMDS_GET, get, "));
    EXPECT_TRUE(contains(traced.out, "\nsensorctl> reset\ntrace: "));

    Outcome fps = run({"--fps", "25,60", "demo"}, "", false, true);
    EXPECT_EQ(fps.status, 0) << fps.err;
    EXPECT_TRUE(contains(fps.out, "\nwdr item       hidden\n"));

    // Too few schemes for the tour: refused before it starts, nothing left.
    Outcome few = run({"--detail", "(max_scheme=2)", "demo"}, "", false, true);
    // Two user schemes are a limit of the module and are known before anything runs, so this
    // counts as a usage error and no temporary folder is left.
    EXPECT_EQ(few.status, 2);
    EXPECT_EQ(few.out, "");
    EXPECT_EQ(few.err, "sensorctl: demo: the tour needs 3 schemes or more; this module has 2 (see --detail)\n");
    EXPECT_EQ(leftFolders("sensorctl-demo"), 0u);
}

// ---- list ------------------------------------------------------------------

// The columns of a control's line of "list": name key type min max step
// default value [flags].
std::vector<std::string> listRow(const std::string& out, const std::string& name) {
    // Splits a line at blanks, so a label of two words takes two entries: "Switch delay" gives
    // "Switch" and "delay", and the columns after it move by one. The first word has to be equal
    // as a whole, so "wdr" does not find the row of wdr_mode. No match gives an empty row.
    for (const std::string& line : lines(out)) {
        std::istringstream in(line);
        std::vector<std::string> words;
        std::string w;
        while (in >> w) words.push_back(w);
        if (!words.empty() && words[0] == name) return words;
    }
    return {};
}

struct ListCase {
    std::string name;
    std::vector<std::string> row;
};

TEST_F(SensorctlTest, ListShowsEachControlWithTypeRangeDefaultValueAndFlags) {
    // brightness changed and not stored; mirror forced out of its choices.
    Outcome r = run({"set", "brightness=75", "--", "set", "--force", "mirror=7", "--", "list"});
    EXPECT_EQ(r.status, 0) << r.err;
    // After the key and the type come minimum, maximum, step, default and value; a control with
    // choices has "-" for its step. The brightness of 75 is in range but not stored. The mirror's
    // 7 lies above its maximum of 3 and was let through by --force, so it carries two flags.
    const std::vector<ListCase> cases = {
        {"brightness", {"brightness", "Brightness", "0x22", "integer", "0", "100", "1", "50", "75", "unsaved"}},
        {"contrast", {"contrast", "Contrast", "0x931", "integer", "0", "100", "1", "50", "50"}},
        {"delay", {"delay", "Switch", "delay", "0x93", "integer", "1", "60", "1", "5", "5"}},
        {"scheme_enable", {"scheme_enable", "Scheme", "enabled", "0x1f40", "boolean", "0", "1", "-", "0", "1"}},
        {"meter_area", {"meter_area", "Metering", "area", "0x60", "menu", "0", "5", "-", "0", "0"}},
        // The simulator reports ranges for exposure, both shutters, white balance and WDR.
        {"expose_mode", {"expose_mode", "Exposure", "mode", "0x10", "menu", "0", "4", "-", "0", "0", "dynamic"}},
        {"max_shutter", {"max_shutter", "Max", "shutter", "0x31", "menu", "1", "18", "-", "8", "8", "dynamic"}},
        {"wb_mode", {"wb_mode", "White", "balance", "0x300", "menu", "0", "3", "-", "0", "0", "dynamic"}},
        {"wdr_mode", {"wdr_mode", "WDR", "0x940", "boolean", "0", "1", "-", "0", "0", "dynamic"}},
        {"mirror", {"mirror", "Mirror", "0x950", "menu", "0", "3", "-", "0", "7", "unsaved,out-of-range"}},
        // An item that the current value of another one makes ineffective.
        {"fix_shutter",
         {"fix_shutter", "Fixed", "shutter", "0x32", "menu", "1", "18", "-", "7", "7", "dynamic,inactive", "(Exposure",
          "mode", "is", "Auto)"}},
        {"r_gain",
         {"r_gain", "Red", "gain", "0x302", "integer", "0", "255", "1", "128", "128", "inactive", "(White", "balance",
          "is", "Auto)"}},
    };
    for (const ListCase& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(listRow(r.out, c.name), c.row);
    }
    // The two set commands of the same run print one line each, so the list begins with the third
    // line.
    EXPECT_EQ(lines(r.out).at(2), "scheme 0");
    // One line per parameter of the table, under the heading of its tab.
    size_t rows = 0;
    // Counts rows by their key column, the part that starts with " 0x"; headings and the result
    // lines of the set commands have none.
    for (const std::string& line : lines(r.out)) rows += contains(line, " 0x") ? 1 : 0;
    EXPECT_EQ(rows, sampleTableSize());
    for (const char* heading :
         {"\nScheme (scheme)\nscheme_enable ", "\nImage (image)\nbrightness ", "\nExposure (exposure)\nexpose_mode "})
        EXPECT_TRUE(contains(r.out, heading)) << heading;
    // Nothing in the list is written: both changes are still unsaved.
    EXPECT_TRUE(contains(r.err, "scheme 0 has changes that no flush stored (brightness 50 -> 75, mirror 0 -> 7)"));
}

// An item that several others can leave without effect names the first
// that does: the infrared strengths need the lamp on, and the night.
TEST_F(SensorctlTest, ListNamesTheItemThatLeavesAControlWithoutEffect) {
    // The flags: the last word of a row, or the last words from "inactive".
    auto flags = [](const std::string& out, const std::string& name) {
        // Gives the words from the flags column to the end, joined again with single blanks, so
        // the reason in brackets can be compared along with the flags.
        std::vector<std::string> row = listRow(out, name);
        for (size_t i = 0; i < row.size(); ++i)
            if (row[i].find("inactive") != std::string::npos) {
                std::string t;
                for (size_t j = i; j < row.size(); ++j) t += (j > i ? " " : "") + row[j];
                return t;
            }
        // Reached by any row that is not inactive, whatever other flags it has. After the first
        // run below, ir_switch gives "(no mark)" although it was just changed and not stored.
        return std::string("(no mark)");
    };
    Outcome lampOff = run({"set", "ir_switch=0", "--", "list"});
    EXPECT_EQ(lampOff.status, 0) << lampOff.err;
    EXPECT_EQ(flags(lampOff.out, "ir_auto_strg_near"), "inactive (Infrared light is Off)");
    EXPECT_EQ(flags(lampOff.out, "ir_mode"), "inactive (Infrared light is Off)");
    EXPECT_EQ(flags(lampOff.out, "ir_switch"), "(no mark)");
    EXPECT_EQ(flags(lampOff.out, "beaway"), "inactive (Mirror is Off)");
    // Now two items leave the strength without effect: the lamp is off and the day is forced. Only
    // the day is named, and the lamp's switch, which was effective before, is inactive too.
    Outcome day = run({"set", "ir_switch=0", "dn_mode=1", "--", "list"});
    EXPECT_EQ(day.status, 0) << day.err;
    EXPECT_EQ(flags(day.out, "ir_auto_strg_near"), "inactive (Day/night mode is Day)");
    EXPECT_EQ(flags(day.out, "ir_switch"), "unsaved,inactive (Day/night mode is Day)");
}

TEST_F(SensorctlTest, ListMenusShowEntriesWithLabelsAndTheCurrentOne) {
    // The options of v4l2-ctl's habit give the same lists.
    EXPECT_EQ(run({"-l"}).out, run({"list"}).out);
    EXPECT_EQ(run({"-L"}).out, run({"list", "--menus"}).out);
    // An option in the manner of v4l2-ctl stands for a whole command, so a second command needs
    // "--" in front of it.
    EXPECT_EQ(run({"-l", "status"}).err, "sensorctl: -l: takes no command after it but '-- COMMAND'\n");
    Outcome r = run({"set", "exposure=2", "--", "list", "--menus"});
    EXPECT_EQ(r.status, 0) << r.err;
    const std::string out = r.out;
    // The leading newline and the blank after the name find the row in the list and not the line
    // printed by the set, which names the key in capitals.
    size_t at = out.find("\nexpose_mode ");
    ASSERT_NE(at, std::string::npos);
    size_t from = out.find('\n', at + 1) + 1;
    // The part from the line after the row up to and including the newline before the next
    // control, so that an extra or missing menu entry fails the comparison.
    EXPECT_EQ(out.substr(from, out.find("\nmeter_area") + 1 - from),
              "         0: Auto\n"
              "         1: Shutter priority\n"
              "         2: Gain priority  (current)\n"
              "         3: Iris priority\n"
              "         4: Manual\n");
}

TEST_F(SensorctlTest, ListAsJsonParsesAndCarriesRangesChoicesAndFlags) {
    Outcome r = run({"set", "brightness=75", "--", "list", "--format", "json"});
    EXPECT_EQ(r.status, 0) << r.err;
    // The set of the same run prints its result first. That line is checked and then cut off, as
    // the parser takes nothing but the JSON document.
    ASSERT_EQ(lines(r.out).at(0), "KEY_BRIGHTNESS = 75");
    nlohmann::json doc = nlohmann::json::parse(r.out.substr(r.out.find('\n') + 1));
    EXPECT_EQ(doc["scheme"], 0);
    EXPECT_EQ(doc["factory"], false);
    EXPECT_FALSE(doc.contains("scheme_file_fault"));
    const nlohmann::json& controls = doc["controls"];
    ASSERT_EQ(controls.size(), sampleTableSize());
    std::vector<int> dynamic;
    for (const nlohmann::json& c : controls) {
        for (const nlohmann::json& flag : c["flags"])
            if (flag == "dynamic") dynamic.push_back(c["key"].get<int>());
        // Controls of type integer have no menu and the others have one. This includes the boolean
        // ones, whose two entries are Off and On, as the last check of the case shows.
        EXPECT_EQ(c.contains("menu"), c["type"] != "integer") << c.dump();
    }
    // The keys of the controls whose range the library reports, in the order of the list: exposure
    // mode, the two shutters, white balance and WDR.
    EXPECT_EQ(dynamic, (std::vector<int>{0x10, 0x31, 0x32, 0x300, 0x940}));
    nlohmann::json brightness;
    for (const nlohmann::json& c : controls)
        if (c["name"] == "KEY_BRIGHTNESS") brightness = c;
    // Compared as a whole object, so a missing or an added field fails. The value is the one just
    // set and stored is the one in the file, which differ until a flush.
    EXPECT_EQ(brightness, nlohmann::json::parse(R"({"key":34,"name":"KEY_BRIGHTNESS","short":"brightness",
        "label":"Brightness","tab":"image","tabName":"Image","type":"integer","min":0,"max":100,"default":50,"value":75,
        "stored":50,"flags":["unsaved"]})"));
    EXPECT_EQ(controls[0]["menu"], nlohmann::json::parse(R"([{"value":0,"label":"Off"},{"value":1,"label":"On"}])"));
}

// ---- honest results ---------------------------------------------------------

struct RefusedCase {
    std::vector<std::string> args;
    std::string err;
};

TEST_F(SensorctlTest, ValuesOutsideTheStyleAreRefusedBeforeAnythingIsSent) {
    // These command lines are well formed and name known keys, so they end with status 1 and not
    // 2. In the second case the contrast of 40 is good and stands before the bad value, but it
    // must not be sent either: all values are checked before the first is applied.
    const std::vector<RefusedCase> cases = {
        {{"set", "brightness=500"},
         "sensorctl: set: brightness=500 is out of range: KEY_BRIGHTNESS takes 0 to 100 (--force sends it all the "
         "same)\n"},
        {{"set", "contrast=40,scheme_start_min=75"},
         "sensorctl: set: scheme_start_min=75 is out of range: KEY_SCHEME_START_MIN takes 0 to 59 (--force sends it "
         "all the same)\n"},
        {{"set", "exposure=9", "--", "flush"},
         "sensorctl: set: exposure=9 is not one of the choices: KEY_EXPOSE_MODE takes 0 (Auto), 1 (Shutter "
         "priority), 2 (Gain priority), 3 (Iris priority), 4 (Manual) (--force sends it all the same)\n"
         "sensorctl: note: nothing was applied\n"
         "sensorctl: note: not run after the failure: 'flush'\n"},
        // WDR offers Off and On where the library's range says so.
        {{"set", "wdr=2"},
         "sensorctl: set: wdr=2 is not one of the choices: KEY_WDR_MODE takes 0 (Off), 1 (On) (--force sends it "
         "all the same)\n"},
    };
    firstStart();
    const auto before = snapshot();
    for (const RefusedCase& c : cases) {
        SCOPED_TRACE(c.args[1]);
        std::vector<std::string> args = {"--trace"};
        args.insert(args.end(), c.args.begin(), c.args.end());
        Outcome r = run(args);
        EXPECT_EQ(r.status, 1);
        std::string expected = c.err;
        // The note closes every refusal. Where commands follow the failed one, another note comes
        // after it, so that case has the whole text written out and needs nothing added.
        if (!contains(expected, "nothing was applied")) expected += "sensorctl: note: nothing was applied\n";
        EXPECT_EQ(r.err, expected);
        // Init's calls only: not one value of the command was sent.
        EXPECT_FALSE(contains(r.out, "KEY_CONTRAST, set, 40"));
        EXPECT_FALSE(contains(r.out, "sensorctl> "));
        EXPECT_EQ(snapshot(), before);
    }
    Outcome forced = run({"--trace", "set", "--force", "brightness=500"});
    EXPECT_EQ(forced.status, 0) << forced.err;
    // With --force the same value goes out and is recorded; the library in this test answers 0 to
    // it.
    EXPECT_TRUE(contains(forced.out, "trace: ia_ioctrl(0x22 KEY_BRIGHTNESS, set, 500) = 0\nKEY_BRIGHTNESS = 500\n"));
}

TEST_F(SensorctlTest, AValueTheLibraryRefusesButTheTableRecordsIsAFailure) {
    // Here --force takes the value past the tool's own check, and the library then refuses it. The
    // table has recorded the 7 by that time, so the message must say both, and the contrast behind
    // it must not be applied.
    Outcome r = run({"set", "--force", "wdr=7", "contrast=40"});
    EXPECT_EQ(r.status, 1);
    // Only the first line is compared, as other messages may follow, such as the one about unsaved
    // changes.
    EXPECT_EQ(lines(r.err).at(0),
              "sensorctl: set: KEY_WDR_MODE=7 refused by the image-algorithm library (-5), yet the table records it "
              "('restore-last' returns to the stored value); nothing after it was applied");
    EXPECT_EQ(r.out, "");
    Outcome after = run({"get", "contrast"});
    EXPECT_EQ(after.out, "KEY_CONTRAST = 50\n");
}

TEST_F(SensorctlTest, ResetOnAFolderThatCannotBeWrittenFails) {
    firstStart();
    // Root writes anywhere: the case runs as an unprivileged user then.
    const bool asRoot = geteuid() == 0;
    const int uid = asRoot ? 65534 : -1;
    // A stored value other than the default, so that a reset that got through in part would be
    // noticed by the get at the end.
    ASSERT_EQ(run({"set", "brightness=61", "--", "flush"}).status, 0);
    // Another user has to be able to read the tree, or the program would fail before it comes to
    // the reset. The next lines then take away the right to write.
    for (const auto& entry : fs::recursive_directory_iterator(root()))
        fs::permissions(entry.path(), entry.is_directory() ? fs::perms(0755) : fs::perms(0644));
    fs::permissions(root(), fs::perms(0755));
    const std::string folder = hostPath("/mnt/mtd/code/config_file");
    for (const auto& entry : fs::directory_iterator(folder)) fs::permissions(entry.path(), fs::perms(0444));
    // A folder without write permission lets nobody but root create, rename or remove files in it,
    // so a scheme file cannot be replaced through a temporary file either.
    fs::permissions(folder, fs::perms(0555));
    // Whether that user can start the program at all depends on where the
    // tree lies (a folder above it it cannot enter) and on the lane (an
    // emulator that then cannot open the program exits 1 of its own).
    Outcome probe = runAs(uid, {"--help"});
    if (probe.status != 0 || probe.out.empty()) {
        // The permission has to come back before the case is left, because the cleanup in
        // TearDown() must remove the files in this folder.
        fs::permissions(folder, fs::perms(0755));
        GTEST_SKIP() << "the unprivileged user cannot run the built program from here (--help: status " << probe.status
                     << ", " << probe.err << ")";
    }
    const auto before = snapshot();
    Outcome r = runAs(uid, {"reset"});
    // Without --quiet: the first failed checks of the library, then their count.
    Outcome loud = runAs(uid, {"reset"}, false);
    // Given back as soon as both runs are over and before the checks, so that the folder can be
    // removed whatever they find.
    fs::permissions(folder, fs::perms(0755));
    EXPECT_EQ(r.status, 1);
    EXPECT_FALSE(contains(r.out, "every scheme back to the factory defaults"));
    EXPECT_TRUE(contains(r.err, "sensorctl: reset: scheme 0's file " + folder +
                                    "/sensor0.cfg was not replaced: Permission denied; check that the device folder "
                                    "can be written\n"))
        << r.err;
    // Both failed resets together must have left every file as it was, the files outside this
    // folder included.
    EXPECT_EQ(snapshot(), before);
    EXPECT_EQ(run({"get", "brightness"}).out, "KEY_BRIGHTNESS = 61\n");
    EXPECT_EQ(loud.status, 1);
    // Twelve checks fail: five are printed and seven counted. The scheme files account for eight,
    // four files with two checks each, and the other four are the merged style's, two for each of
    // two starts.
    EXPECT_EQ(count(loud.err, "[sensor assert]"), 5u) << loud.err;
    // The start finds the version file as it should be and leaves it: the
    // writes that fail are the merged style's, two per start, and the
    // reset's of the four scheme files, two each (the open and the write):
    // five shown, the other seven counted.
    EXPECT_TRUE(contains(loud.err, "sensorctl: note: 7 more failed checks of the library not shown")) << loud.err;
}

TEST_F(SensorctlTest, DamagedSchemeAndVersionFilesAreNamedWithWhatToDo) {
    firstStart();
    const std::string scheme0 = hostPath(schemeFile(0));
    // 20 bytes are two whole records of 8 bytes and half of a third. The command still succeeds on
    // what could be read and adds a warning.
    writeFile(schemeFile(0), storedScheme(0).substr(0, 20));
    // Built from the size of the sample table and used twice, since the warning and the first line
    // of the list must give the same figures.
    const std::string size = "20 bytes, " + std::to_string(8 * sampleTableSize()) + " expected (" +
                             std::to_string(sampleTableSize()) + " records of 8 bytes)";
    Outcome quiet = run({"get", "brightness"});  // --quiet: the library's reports go
    EXPECT_EQ(quiet.status, 0);
    EXPECT_EQ(quiet.err, "sensorctl: warning: scheme 0's file " + scheme0 + " is damaged (" + size +
                             "); scheme 0 runs on what could "
                             "be read. 'sensorctl reset' rebuilds every scheme file from the factory defaults (all "
                             "stored settings are lost)\n");
    Outcome listed = run({"list"});
    EXPECT_EQ(lines(listed.out).at(0), "scheme 0; its file " + scheme0 + " " + size);
    ASSERT_EQ(run({"reset"}).status, 0);
    // After the reset the file is whole again, so the warning has to be gone.
    EXPECT_EQ(run({"get", "brightness"}).err, "");

    // A version file of another format: init rebuilds every scheme.
    ASSERT_EQ(run({"set", "brightness=66", "--", "flush"}).status, 0);
    // The length is given because the text contains zero bytes; without it the string would end
    // after the first byte.
    writeFile("/mnt/mtd/code/config_file/snsversion.cfg", std::string("\x07\0\0\0", 4));
    Outcome rebuilt = run({"get", "brightness"});
    // The stored 66 is gone and the factory's 50 is back. A warning tells the user why, and the
    // command itself goes on.
    EXPECT_EQ(rebuilt.out, "KEY_BRIGHTNESS = 50\n");
    EXPECT_EQ(rebuilt.err, "sensorctl: warning: the version file " +
                               hostPath("/mnt/mtd/code/config_file/snsversion.cfg") +
                               " was damaged or of another format: the controller rebuilt every scheme from the "
                               "factory defaults (the stored settings are gone)\n");
}

// A file written before the scheme keys led the table holds the same
// records in another order: the library reads it whole, so the tools call
// it no damage, name the order, and a plain flush rewrites it in the
// table's order with every value kept.
TEST_F(SensorctlTest, FileInAnOlderOrderIsReadWholeAndAFlushRewritesIt) {
    ASSERT_EQ(run({"set", "brightness=66", "contrast=41", "--", "flush"}).status, 0);
    const std::string scheme0 = hostPath(schemeFile(0));
    const std::string inOrder = storedScheme(0);
    std::vector<KeyVal> table = bytesToTable(inOrder);
    ASSERT_GT(table.size(), 6u);
    ASSERT_EQ(table[0].key, static_cast<u32>(KEY_SCHEME_ENABLE));
    // Moves the first five records behind the others: the brightness, at position 5 before,
    // becomes the first. The number of records and their values stay the same, so only the order
    // differs.
    std::rotate(table.begin(), table.begin() + 5, table.end());  // the window keys last
    writeFile(schemeFile(0), tableBytes(table));

    Outcome got = run({"get", "brightness,contrast"});
    EXPECT_EQ(got.status, 0);
    EXPECT_EQ(got.out, "KEY_BRIGHTNESS = 66\nKEY_CONTRAST = 41\n");
    EXPECT_EQ(got.err, "sensorctl: note: scheme 0's file " + scheme0 +
                           " holds its records in an older order, which the controller reads whole; 'flush' "
                           "rewrites it in the table's order, nothing lost\n");
    EXPECT_FALSE(contains(got.err, "damaged")) << got.err;
    // Nothing is unsaved: the file holds every value of the table.
    Outcome listed = run({"list", "--format", "json"});
    // The comparison that marks a value as unsaved has to go by key. By position, nearly all
    // controls would seem changed here.
    EXPECT_FALSE(contains(listed.out, "unsaved")) << listed.out;

    // Nothing was set in this run, yet the flush has to write: the values agree with the file, but
    // its order does not.
    Outcome flushed = run({"flush"});
    EXPECT_EQ(flushed.status, 0) << flushed.err;
    // Equal to the bytes saved before the rotation, so the rewrite restored the order and kept
    // each value.
    EXPECT_EQ(storedScheme(0), inOrder);
    EXPECT_EQ(run({"get", "brightness"}).err, "");
}

// -c stores when asked, in both ways the warning names: '-- flush' after
// it, or --flush; each run's value is then what the file holds.
TEST_F(SensorctlTest, SetCtrlStoresWithFlushAskedEitherWay) {
    firstStart();
    struct Case {
        // Every case uses another value. A repeated one would already be stored by the case before
        // and prove nothing about its own way of asking for the flush.
        std::vector<std::string> args;
        int value;
    } cases[] = {
        {{"-c", "brightness=61", "--", "flush"}, 61},
        {{"--flush", "-c", "brightness=62"}, 62},
        {{"-c", "brightness=63", "--flush"}, 63},
        {{"--flush", "set", "brightness=64"}, 64},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.args[0] + " " + c.args[1]);
        Outcome r = run(c.args);
        EXPECT_EQ(r.status, 0) << r.err;
        EXPECT_EQ(r.out, "KEY_BRIGHTNESS = " + std::to_string(c.value) + "\nscheme 0 stored\n");
        EXPECT_EQ(r.err, "");
        std::vector<KeyVal> stored = bytesToTable(storedScheme(0));
        // Without this mark the loop would pass even if the file had no brightness record at all.
        bool found = false;
        for (const KeyVal& kv : stored)
            if (kv.key == KEY_BRIGHTNESS) {
                EXPECT_EQ(kv.value, c.value);
                found = true;
            }
        EXPECT_TRUE(found);
    }
    // Without either, the run says what works.
    Outcome lost = run({"-c", "brightness=65"});
    EXPECT_TRUE(contains(lost.err, "sensorctl -c ... -- flush) or give --flush (sensorctl --flush -c ...")) << lost.err;
    // The last case of the loop stored 64, and the 65 after it was not flushed, so 64 is what a
    // new run must find.
    EXPECT_EQ(run({"get", "brightness"}).out, "KEY_BRIGHTNESS = 64\n");
}

// ---- one run, several commands ---------------------------------------------

TEST_F(SensorctlTest, CommandsJoinedInOneRunStoreWhatTheySetAndUnsavedChangesAreNamed) {
    // Both commands run on one controller, so the flush sees what the set changed. With two
    // separate runs the value would be lost between them.
    Outcome joined = run({"set", "brightness=75", "--", "flush"});
    EXPECT_EQ(joined.status, 0);
    EXPECT_EQ(joined.out, "KEY_BRIGHTNESS = 75\nscheme 0 stored\n");
    EXPECT_EQ(joined.err, "");
    Outcome flag = run({"set", "--flush", "contrast=40"});
    EXPECT_EQ(flag.out, "KEY_CONTRAST = 40\nscheme 0 stored\n");
    EXPECT_EQ(run({"get", "brightness,contrast"}).out, "KEY_BRIGHTNESS = 75\nKEY_CONTRAST = 40\n");

    Outcome lost = run({"set", "brightness=20", "sharpness=30", "--", "get", "brightness"});
    EXPECT_EQ(lost.status, 0);
    // The warning gives for each changed key the stored value and the present one. The brightness
    // starts from 75, the value stored above, and not from the factory's 50.
    EXPECT_EQ(lost.err,
              "sensorctl: warning: scheme 0 has changes that no flush stored (brightness 75 -> 20, sharpness 50 -> "
              "30); they are lost as this run ends: join '-- flush' to the command (sensorctl set ... -- flush, "
              "sensorctl -c ... -- flush) or give --flush (sensorctl --flush -c ..., sensorctl set --flush ...)\n");
    EXPECT_EQ(run({"get", "brightness"}).out, "KEY_BRIGHTNESS = 75\n");

    // A change that was stored again by hand is no change.
    EXPECT_EQ(run({"set", "brightness=20", "--", "set", "brightness=75"}).err, "");
}

// ---- schedules --------------------------------------------------------------

TEST_F(SensorctlTest, StatusDrawsTheDayAndFlagsWindowsThatNeverWin) {
    // Scheme 2 lies inside scheme 0's all-day window; scheme 3 reaches past it
    // nowhere; scheme 1 would cross midnight.
    ASSERT_EQ(shell(
                  "scheme 1\nset scheme_enable=1 scheme_start_hour=22 scheme_end_hour=6\n"
                  "scheme 2\nset scheme_enable=1 scheme_start_hour=8 scheme_end_hour=18\nflush\n"
                  "scheme 0\nset scheme_end_hour=12\nflush\n"
                  "scheme 3\nset scheme_enable=1 scheme_start_hour=10 scheme_start_min=15 scheme_end_hour=20\nflush\n")
                  .status,
              0);
    Outcome r = run({"status"});
    EXPECT_EQ(r.status, 0);
    const std::string picture = r.out.substr(r.out.find("schedule"), r.out.find("parameters") - r.out.find("schedule"));
    // Scheme 0 has 00:00-12:00 and wins its 24 marks. Scheme 2, 08:00-18:00, loses the first 8 to
    // it and wins 12. Scheme 3 starts at 10:15 but is drawn from the 10:00 mark; it wins only the
    // 4 from 18:00 to 20:00. Scheme 1's window was set without a flush, so this run finds it
    // disabled.
    EXPECT_EQ(picture,
              "schedule       00    03    06    09    12    15    18    21    24\n"
              "  scheme 0     ########################........................\n"
              "  scheme 1     ................................................  disabled\n"
              "  scheme 2     ................========############............  partly shadowed by scheme 0\n"
              "  scheme 3     ....................================####........  partly shadowed by schemes 0, 2\n"
              "  active       0000000000000000000000002222222222223333--------\n"
              "               # wins, = a lower scheme wins, - no window (scheme 0), + a change\n");
    // Not flushed, yet drawn: the status shows the running table of the current scheme. The window
    // 09:00-11:00 lies wholly within scheme 0's, so it has four marks and wins none.
    Outcome shadowed = shell("scheme 1\nset scheme_enable=1 scheme_start_hour=9 scheme_end_hour=11\nstatus\n");
    EXPECT_TRUE(contains(shadowed.out,
                         "  scheme 1     ..................====..........................  never "
                         "active: shadowed by scheme 0 (a lower scheme wins)\n"))
        << shadowed.out;
    // A window from 22:00 to 06:00 can hold at no time of day, so its row is empty even though the
    // scheme is enabled, and the text beside it gives the reason.
    Outcome crossing = shell("scheme 1\nset scheme_enable=1 scheme_start_hour=22 scheme_end_hour=6\nstatus\n");
    EXPECT_TRUE(contains(crossing.out,
                         "  scheme 1     ................................................  never "
                         "active: a window cannot cross midnight; split it into 22:00-24:00 and "
                         "00:00-06:00 (two schemes)\n"))
        << crossing.out;
}

// ---- output habits ------------------------------------------------------------

TEST_F(SensorctlTest, LibraryReportsByLevelAndColourOnlyWhenAsked) {
    // set --force wdr=7 makes the library report a failed check.
    const std::vector<std::string> refused = {"set", "--force", "wdr=7"};
    std::vector<std::string> args = refused;
    Outcome plain = run(args, "", true, false);
    EXPECT_TRUE(contains(plain.err, "[sensor assert] file:ISensorController.cpp fun:doHwdr"));
    EXPECT_FALSE(contains(plain.err, "\x1b"));          // not a terminal: no colour codes
    EXPECT_FALSE(contains(plain.err, "dnaParamList"));  // range traces only with -v
    // Global options stand before the command, so the option goes to the front. Further down the
    // same place is filled with -v.
    args.insert(args.begin(), "--color=always");
    Outcome colour = run(args, "", true, false);
    EXPECT_TRUE(contains(colour.err, "\x1b[0m\x1b[31m[sensor assert] file:ISensorController.cpp"));
    EXPECT_TRUE(contains(colour.err, "~~~Assertion failed.\n\x1b[0m"));
    // Colour belongs to the reports on standard error; the results on standard output stay plain
    // even when colour is forced.
    EXPECT_FALSE(contains(colour.out, "\x1b"));
    args[0] = "-v";
    EXPECT_TRUE(contains(run(args, "", true, false).err, "dnaParamList"));
    Outcome quiet = run(refused);
    EXPECT_FALSE(contains(quiet.err, "[sensor assert]"));
    // --quiet silences the reports of the library, but the tool's own error about the refused
    // value must still be shown.
    EXPECT_TRUE(contains(quiet.err, "refused by the image-algorithm library (-5)"));
}

TEST_F(SensorctlTest, OnATerminalReportsHaveColourAndQuitAsksAgainForUnsavedChanges) {
    // The same command that gave no colour through a pipe, with no option added. The terminal
    // delivers both streams together, so the report is looked for in the one output there is.
    Outcome colour = runOnTerminal({"set", "--force", "wdr=7"});
    EXPECT_EQ(colour.status, 1);
    EXPECT_TRUE(contains(colour.out, "\x1b[0m\x1b[31m[sensor assert] file:ISensorController.cpp")) << colour.out;

    // The first quit is answered with a warning and another prompt, at which the second is typed.
    // If the first had ended the shell, the second would not be typed and the warning would lack
    // its hint.
    Outcome shellRun = runOnTerminal({"-q", "shell"}, {"set brightness=70", "quit", "quit"});
    EXPECT_EQ(shellRun.status, 0);
    EXPECT_TRUE(contains(shellRun.out, "sensorctl> ")) << shellRun.out;
    EXPECT_TRUE(contains(shellRun.out, "KEY_BRIGHTNESS = 70"));
    EXPECT_TRUE(contains(shellRun.out,
                         "sensorctl: warning: scheme 0 has changes that no flush stored (brightness 50 "
                         "-> 70): 'flush' stores the current scheme, 'restore-last' drops its changes, "
                         "'quit' again leaves without storing"))
        << shellRun.out;
    // Counts the message once: the second quit leaves without repeating it. The get after it shows
    // that leaving did not store the value.
    EXPECT_EQ(count(shellRun.out, "has changes that no flush stored"), 1u);
    EXPECT_EQ(run({"get", "brightness"}).out, "KEY_BRIGHTNESS = 50\n");
}

// Tab on the shell's terminal completes commands and key names.
TEST_F(SensorctlTest, TabCompletesCommandsAndKeysInTheShell) {
#ifndef SNS_SENSORCTL_LINE_EDITING
    // The skip returns from the case here, so the lines after it are compiled but not run in such
    // a build.
    GTEST_SKIP() << "this sensorctl was built without libedit: its shell has no line editing";
#endif
    // One match is completed with a space, a key of a set with '='; several
    // are listed, their shared start completed.
    Outcome r = runOnTerminal({"-q", "shell"},
                              {"stat\t", "get bright\t", "get max_sh\t", "get max\t\t", "set contr\t50", "quit"});
    // The double Tab only lists the matches and leaves "get max" as typed. That line is then run
    // and fails, which sets the status of the whole shell although the other lines succeed.
    EXPECT_EQ(r.status, 2) << "'get max' as typed names no key";
    EXPECT_TRUE(contains(r.out, "mode           1 (automatic)")) << r.out;
    EXPECT_TRUE(contains(r.out, "KEY_BRIGHTNESS = 50")) << r.out;
    EXPECT_TRUE(contains(r.out, "KEY_MAX_SHUTTER = 8")) << r.out;
    EXPECT_TRUE(contains(r.out, "max_shutter  max_gain  ")) << r.out;
    // The = was not typed but added by the Tab, and the 50 follows it directly. A terminal turns
    // each newline into a carriage return and a newline, so the pattern needs both.
    EXPECT_TRUE(contains(r.out, "set contrast=50\r\nKEY_CONTRAST = 50")) << r.out;
}

TEST_F(SensorctlTest, VersionNamesTheProgramAndTheLibrary) {
    Outcome r = run({"--version"}, "", false);
    EXPECT_EQ(r.status, 0);
    // Compares the start of the text only, so what follows the library's version is left open.
    EXPECT_EQ(r.out.rfind("sensorctl 1.0.0 (libsensordll 1.0.0", 0), 0u) << r.out;
    EXPECT_EQ(r.err, "");
}

#else

// Shows the suite as skipped in a build without the tool. The fixture is not compiled in this
// branch, so this is a plain TEST.
TEST(SensorctlTest, NotBuilt) { GTEST_SKIP() << "sensorctl is not built (SNS_BUILD_TOOLS=OFF)"; }

#endif

}  // namespace
