// The front-end runner: a bash script, written beside the fixtures, sets up
// the namespaces and daemons, runs the program and ends what it started;
// this side forks it, bounds its time and collects what it wrote.
#include "tests/support/sane_frontend/FrontEnd.h"

#include <dirent.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <thread>

#include <gtest/gtest.h>

#include "tests/support/net/NetNamespace.h"
#include "tests/support/private_mdns/PrivateMdns.h"
#include "tests/support/sane_frontend/LeakCheck.h"
#include "vexmor_paths.h"

namespace sanetest {

namespace {

// The sanitizer's reports in the scratch folder, one per process.
const char kSanitizerLog[] = "sanitizer";
// The ranges of the modules a run unloaded (UnloadLog.cpp).
const char kUnloadLog[] = "unloaded";

// Runs as: bash frontend.sh <settings folder> <package folder> <program...>
// from the scratch folder, inside "unshare -m" (and "ip netns exec").
const char kScript[] = R"SH(set -u
set -m
etc=$1; opt=$2; shift 2
program=("$@")
fail() { echo "front end set-up: $*" >&2; exit 125; }
pids=()
cleanup() {
  [ -s ./prog.pid ] && kill -KILL "$(cat ./prog.pid)" 2>/dev/null
  for p in "${pids[@]}"; do kill "$p" 2>/dev/null; done
  for p in "${pids[@]}"; do wait "$p" 2>/dev/null; done
}
trap cleanup EXIT
trap 'exit 143' TERM
mount --make-rprivate / || fail "private mounts"
mount -t tmpfs tmpfs /etc/opt && mkdir -p "$etc" && mount --bind ./etc "$etc" || fail "settings folder"
mount -t tmpfs tmpfs /opt && mkdir -p "$opt" && mount --bind ./opt "$opt" || fail "package folder"
tmpsize=$(cat ./tmp_size 2>/dev/null)
mount -t tmpfs ${tmpsize:+-o "size=$tmpsize"} tmpfs /tmp || fail "tmp"
if [ -e ./private_network ]; then
  mount -t tmpfs tmpfs /run && mkdir -p /run/dbus /run/avahi-daemon || fail "run"
  ip link set lo up multicast on || fail "lo"
fi
if [ -s ./services ]; then
  dbus-daemon --system --nofork --nopidfile & pids+=($!)
  wait_for_bus unix:path=/run/dbus/system_bus_socket || fail "dbus-daemon does not answer"
  avahi-daemon -f ./avahi.conf --no-chroot --no-drop-root --no-rlimits >./avahi.log 2>&1 & pids+=($!)
  for i in $(seq 200); do
    dbus-send --system --dest=org.freedesktop.Avahi --print-reply / \
      org.freedesktop.Avahi.Server.GetVersionString >/dev/null 2>&1 && break
    sleep 0.05
  done
  wanted=0
  while IFS='|' read -r name host address txt; do
    [ -n "$name" ] || continue
    name=$(printf '%b.' "$name") && name=${name%.}
    eval "set -- $txt"
    avahi-publish -a -R "$host" "$address" >>./publish.log 2>&1 & pids+=($!)
    avahi-publish -s -H "$host" "$name" _scanner._tcp 54921 "$@" >>./publish.log 2>&1 & pids+=($!)
    wanted=$((wanted + 1))
  done < ./services
  for i in $(seq 100); do
    found=$(timeout 5 avahi-browse -rtp _scanner._tcp 2>/dev/null | grep -c '^=;lo;IPv4;')
    [ "$found" -ge "$wanted" ] && break
    sleep 0.1
  done
fi
# The program's environment is its own: the commands below must not load
# its preload library.
( if [ -f ./env ]; then . ./env; fi; exec "${program[@]}" ) >./prog.out 2>./prog.err &
prog=$!
echo "$prog" >./prog.pid
if [ -s ./interrupt ]; then
  file=$(sed -n 1p ./interrupt)
  text=$(sed -n 2p ./interrupt)
  until ! kill -0 "$prog" 2>/dev/null || { [ -e "$file" ] && { [ -z "$text" ] || grep -qF -- "$text" "$file"; }; }; do
    sleep 0.02
  done
  date +%s.%N >./prog.interrupted
  kill -INT "$prog" 2>/dev/null
fi
wait "$prog"
rc=$?
date +%s.%N >./prog.ended
: >./prog.pid
(cd /tmp && find . -mindepth 1 ! -name kavrun5.log) >./tmp.left
cp /tmp/kavrun5.log ./kavrun5.log 2>/dev/null
exit $rc
)SH";

// True when the caller may execute the file at path; Available uses it for the tools the run
// needs.
bool Executable(const std::string& path) { return access(path.c_str(), X_OK) == 0; }

// Puts separator between parts: {"a","b"} with ":" gives "a:b", and an empty list gives "". The
// test is on the text so far, so a leading empty part adds no separator: {"","b"} gives "b".
std::string Join(const std::vector<std::string>& parts, const char* separator)
{
    std::string out;
    for (const std::string& part : parts) {
        out += (out.empty() ? "" : separator) + part;
    }
    return out;
}

// Removes what the last run left for the leak check.
void RemoveSanitizerLogs(const ScratchDir& dir)
{
    // The unload log goes first; a missing file is not an error here.
    std::remove((dir / kUnloadLog).c_str());
    if (DIR* folder = opendir(dir.Path().c_str())) {
        while (const dirent* entry = readdir(folder)) {
            // A starts-with test that needs the dot: "sanitizer.4711" is removed, a file named
            // just "sanitizer" is not.
            if (std::string(entry->d_name).rfind(std::string(kSanitizerLog) + ".", 0) == 0) {
                std::remove((dir / entry->d_name).c_str());
            }
        }
        closedir(folder);
    }
}

}  // namespace

// engineDirs_ starts at the fake engine's folder. The folders are the ones the script binds or
// points at: etc over the settings folder, opt over the package folder, sane as SANE_CONFIG_DIR,
// backend on the library path. A folder that already exists makes mkdir fail, which is ignored.
FrontEnd::FrontEnd() : engineDirs_{SANE_FRONTEND_FAKE_ENGINE_DIR}
{
    for (const char* folder : {"etc", "opt", "opt/models", "sane", "backend"}) {
        mkdir((dir_ / folder).c_str(), 0755);
    }
    // The backend is reached through a folder of its own: the build's lib
    // folder also holds the real engine, which only EngineDirs may bring in.
    if (symlink(BackendLibrary().c_str(), (dir_ / "backend/libsane-vordane5.so.1").c_str()) != 0) {
        // Only reported: construction goes on and the failure shows later, when the backend cannot
        // be loaded.
        std::perror("symlink to the backend");
    }
    dir_.Write("sane/dll.conf", "vordane5\n");
    dir_.Write("avahi.conf", mdnstest::AvahiDaemonConf("vexmor-test"));
    // An empty engine script, so the file VEXMOR_FAKE_ENGINE_SCRIPT names exists even when a test
    // never sets one.
    Engine("");
}

// The checks run in order and the first failure sets *why. why must not be null when a check can
// fail; on success it is left untouched.
bool FrontEnd::Available(std::string* why)
{
    if (geteuid() != 0) {
        *why = "needs root for its namespaces";
        return false;
    }
    // The script mounts a tmpfs on /etc/opt and on /opt and binds the fixtures below them, so both
    // configured folders must lie inside those two.
    if (std::string(VEXMOR_ETC_DIR).rfind("/etc/opt/", 0) != 0 || std::string(VEXMOR_OPT_DIR).rfind("/opt/", 0) != 0) {
        *why = "the driver's folders are configured outside /etc/opt and /opt";
        return false;
    }
    // BuildDir is resolved by realpath, so a build folder reached through a link into /tmp is
    // refused too.
    if (BuildDir().rfind("/tmp/", 0) == 0) {
        *why = "the build tree lies under /tmp, which the front end's namespace replaces with a fresh tmpfs";
        return false;
    }
    for (const char* tool : {"/usr/bin/unshare", "/usr/bin/scanimage", "/usr/sbin/ip"}) {
        if (!Executable(tool)) {
            *why = std::string("missing ") + tool;
            return false;
        }
    }
    return true;
}

// The fixture writers write into the scratch folder at once. The remaining setters only store
// their values, and Run turns those into files.
void FrontEnd::Settings(const std::string& text) { dir_.Write("etc/kavrun5.ini", text); }
void FrontEnd::Registered(const std::string& text) { dir_.Write("etc/tolmexnetdevice.cfg", text); }
void FrontEnd::Models(const std::string& text) { dir_.Write("opt/models/models.ini", text); }
void FrontEnd::Engine(const std::string& script) { dir_.Write("engine.script", script); }
void FrontEnd::UsbDevices(const std::string& lines) { dir_.Write("usb.devices", lines); }
void FrontEnd::EngineDirs(const std::vector<std::string>& dirs) { engineDirs_ = dirs; }
// Appends: a name given twice is exported twice, and the later export wins when env is sourced.
void FrontEnd::Env(const std::string& name, const std::string& value) { env_.emplace_back(name, value); }
void FrontEnd::Services(const std::vector<Service>& services) { services_ = services; }
void FrontEnd::InterruptWhenExists(const std::string& file, const std::string& text)
{
    interruptFile_ = file;
    interruptText_ = text;
}

std::string FrontEnd::BuildDir()
{
    const char* dir = std::getenv("VEXMOR_BUILD_DIR");
    char resolved[PATH_MAX];
    // VEXMOR_BUILD_DIR, or else the working folder, made absolute; "." when realpath fails, for
    // example on a folder that does not exist.
    return realpath(dir != nullptr ? dir : ".", resolved) != nullptr ? resolved : ".";
}

std::string FrontEnd::BackendLibrary() { return BuildDir() + "/lib/libsane-vordane5.so.1"; }

std::string FrontEnd::ProbeProgram() { return SANE_FRONTEND_PROBE; }

std::string FrontEnd::LeakingEngineDir(bool unloads)
{
    const std::string dir = SANE_FRONTEND_LEAKING_ENGINE_DIR;
    // Stays empty outside the sanitizer build; otherwise it is the subfolder for the chosen unload
    // behaviour.
    return dir.empty() ? dir : dir + (unloads ? "/unloads" : "/stays");
}

// Writes every per-run file (env, services, tmp_size, interrupt, the network marker, the script)
// and clears the last run's outputs. It then builds the command, forks it into a process group of
// its own, polls it against the deadline and reads back what the script left.
Result FrontEnd::Run(const std::vector<std::string>& argv, int timeoutSeconds)
{
    std::vector<std::string> libraryPath = engineDirs_;
    // Resolved against the program's working folder, the scratch folder, which the script's bind
    // mounts leave in place.
    libraryPath.push_back("./backend");  // relative: /tmp is a fresh tmpfs inside
    libraryPath.push_back(SANE_FRONTEND_FAKE_LIBUSB_DIR);
    std::string env = "export SANE_CONFIG_DIR=./sane\n";
    env += "export LD_LIBRARY_PATH=" + ShellQuote(Join(libraryPath, ":")) + "\n";
    if (engineDirs_.empty()) {
        // The backend of a test build takes the engine from this empty
        // folder alone: the loader's own search would find an installed one.
        mkdir((dir_ / "no-engine").c_str(), 0755);
        env += "export VEXMOR_TEST_LIBRARY_DIR=" + ShellQuote(dir_ / "no-engine") + "\n";
    }
    env += "export VEXMOR_FAKE_ENGINE_SCRIPT=./engine.script VEXMOR_FAKE_ENGINE_LEDGER=./ledger\n";
    env += "export FAKE_LIBUSB_DEVICES=./usb.devices\n";
    // The build is taken to be sanitized when the preload macro is not empty.
    const bool sanitized = std::string(SANE_FRONTEND_PRELOAD).size() > 0;
    std::vector<std::string> preload;
    if (sanitized) {
        preload.push_back(SANE_FRONTEND_PRELOAD);
        // The reports go to the scratch folder through the script's own
        // working folder, which the program may leave.
        env += "export ASAN_OPTIONS=" + ShellQuote(LeakCheckAsanOptions("/proc/")) + "\"$$\"" +
               ShellQuote("/cwd/" + std::string(kSanitizerLog)) + "\n";
        env += "export UBSAN_OPTIONS=" + ShellQuote(LeakCheckUbsanOptions()) + "\n";
        env += "export SANE_FRONTEND_UNLOAD_LOG=/proc/\"$$\"/cwd/" + std::string(kUnloadLog) + "\n";
    }
    if (!preload_.empty()) {
        preload.push_back(preload_);
    }
    if (!preload.empty()) {
        env += "export LD_PRELOAD=" + ShellQuote(Join(preload, ":")) + "\n";
    }
    for (const auto& [name, value] : env_) {
        // A test's own sanitizer options come on top of the leak check's.
        const bool merged = sanitized && name == "ASAN_OPTIONS";
        // For a merged ASAN_OPTIONS the export reads "$ASAN_OPTIONS":'value'. It comes after the
        // leak check's export, so the test's options follow the runner's.
        env += "export " + name + "=" + (merged ? "\"$ASAN_OPTIONS\":" : "") + ShellQuote(value) + "\n";
    }
    dir_.Write("env", env);
    // FAKE_LIBUSB_DEVICES always names an existing file, empty when the test set no devices.
    if (!ScratchDir::Exists(dir_ / "usb.devices")) {
        UsbDevices("");
    }
    std::string services;
    // One line per service, "name|host|address|txt", which the script reads with IFS='|'. The TXT
    // strings are shell-quoted so that its eval "set -- $txt" splits them back into separate
    // arguments.
    for (const Service& s : services_) {
        std::vector<std::string> quoted;
        for (const std::string& t : s.txt) {
            quoted.push_back(ShellQuote(t));
        }
        // The name as printf's %b reads it, so that it may hold a line end.
        std::string name;
        for (char c : s.name) {
            // A backslash is doubled and a line end becomes \n, so printf %b restores both: a name
            // "A\B" is written "A\\B". The script appends a dot and strips it so that trailing
            // line ends survive.
            name += c == '\\' ? "\\\\" : c == '\n' ? "\\n" : std::string(1, c);
        }
        services += name + "|" + s.host + "|" + s.address + "|" + Join(quoted, " ") + "\n";
    }
    dir_.Write("services", services);
    dir_.Write("tmp_size", tmpSize_);
    // Empty when no file was given; the script only watches when the file has content (-s).
    dir_.Write("interrupt", interruptFile_.empty() ? "" : interruptFile_ + "\n" + interruptText_ + "\n");
    // Removed first, so a marker from an earlier run never leaves this run with a private network.
    std::remove((dir_ / "private_network").c_str());
    if (privateNetwork_ || !services_.empty() || network_ != nullptr) {
        dir_.Write("private_network", "");
    }
    dir_.Write("frontend.sh", std::string(mdnstest::kWaitForBusShell) + kScript);
    // Cleared so that a file this run did not write cannot carry the last run's values into
    // Result.
    for (const char* stale :
         {"ledger", "kavrun5.log", "prog.out", "prog.err", "prog.pid", "prog.interrupted", "prog.ended", "tmp.left"}) {
        std::remove((dir_ / stale).c_str());
    }
    RemoveSanitizerLogs(dir_);

    // Declared at function scope, so a namespace created below stays alive for the whole run.
    nettest::NetNamespace ns;
    std::vector<std::string> command;
    // A namespace given by the test is used in preference to making one.
    if (network_ != nullptr) {
        command = {"ip", "netns", "exec", network_->Name()};
    } else if (privateNetwork_ || !services_.empty()) {
        std::string error;
        if (!ns.Create(error)) {
            Result failed;
            failed.err = "cannot make a network namespace: " + error;
            return failed;
        }
        command = {"ip", "netns", "exec", ns.Name()};
    }
    for (const char* word : {"unshare", "-m", "bash", "frontend.sh", VEXMOR_ETC_DIR, VEXMOR_OPT_DIR}) {
        command.push_back(word);
    }
    command.insert(command.end(), argv.begin(), argv.end());

    pid_t pid = fork();
    if (pid == 0) {
        // A group of its own for kill(-pid). The script runs with set -m, so its background jobs,
        // the program included, get groups of their own. That is why the time-out path kills the
        // PID in prog.pid directly.
        setpgid(0, 0);
        if (chdir(dir_.Path().c_str()) != 0) {
            // 126 for a failed chdir and 127 for a failed exec, both seen as exitCode.
            _exit(126);
        }
        std::vector<char*> args;
        for (std::string& word : command) {
            args.push_back(word.data());
        }
        args.push_back(nullptr);
        // What is written before the script redirects its own streams (unshare, ip, bash errors)
        // lands in setup.log, which Run appends to err.
        freopen((dir_ / "setup.log").c_str(), "w", stderr);
        execvp(args[0], args.data());
        _exit(127);
    }
    Result result;
    auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(timeoutSeconds);
    int status = 0;
    for (;;) {
        pid_t done = waitpid(pid, &status, WNOHANG);
        if (done == pid) {
            break;
        }
        if (std::chrono::steady_clock::now() > deadline) {
            result.timedOut = true;
            // The file is empty both before the program starts and after the script clears it, so
            // only a running program is sent the signal.
            std::string program = ScratchDir::Read(dir_ / "prog.pid");
            if (!program.empty()) {
                kill(static_cast<pid_t>(std::atol(program.c_str())), SIGKILL);
            }
            // SIGTERM lets the script's trap exit with 143, and its EXIT trap kills and waits for
            // the daemons. Whatever remains after 2 seconds gets SIGKILL.
            kill(-pid, SIGTERM);
            std::this_thread::sleep_for(std::chrono::seconds(2));
            kill(-pid, SIGKILL);
            waitpid(pid, &status, 0);
            break;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    // A kill by signal n gives 128 + n, e.g. SIGKILL (9) gives 137. A script ended by SIGTERM
    // exits 143 itself, so it reads the same as signal 15.
    result.exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
    // Seconds from date +%s.%N; atof gives 0 when the file is empty.
    result.interruptedAt = std::atof(ScratchDir::Read(dir_ / "prog.interrupted").c_str());
    result.endedAt = std::atof(ScratchDir::Read(dir_ / "prog.ended").c_str());
    result.out = ScratchDir::Read(dir_ / "prog.out");
    result.err = ScratchDir::Read(dir_ / "prog.err") + ScratchDir::Read(dir_ / "setup.log");
    if (sanitized) {
        // A leak or an error the test itself would not see in the exit
        // status: every test running a front end fails on it.
        const std::string findings = LeakCheckFindings(dir_.Path(), kSanitizerLog, dir_ / kUnloadLog,
                                                       {BuildDir() + "/lib"}, ScratchDir::Read(dir_ / "prog.err"));
        if (!findings.empty()) {
            // ADD_FAILURE marks the test failed but does not stop it; the findings also end up in
            // err.
            ADD_FAILURE() << argv[0] << ": the sanitizer reported a fault of the project\n" << findings;
            result.err += findings;
        }
    }
    return result;
}

// Counts the lines that contain needle, each line at most once: "a x\nx x\nb" with "x" gives 2. A
// final line end adds no empty line, because the loop stops when start reaches the end of the
// text.
int CountLines(const std::string& text, const std::string& needle)
{
    int count = 0;
    size_t start = 0;
    while (start < text.size()) {
        size_t end = text.find('\n', start);
        if (end == std::string::npos) {
            end = text.size();
        }
        if (text.substr(start, end - start).find(needle) != std::string::npos) {
            ++count;
        }
        start = end + 1;
    }
    return count;
}

}  // namespace sanetest
