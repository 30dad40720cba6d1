// The private responder: one shell per test runs dbus-daemon and
// avahi-daemon inside "ip netns exec ... unshare -m", with /run on a tmpfs
// of its own; publishers are plain bus clients started from here.
#include "tests/support/private_mdns/PrivateMdns.h"

#include <unistd.h>

#include <chrono>
#include <thread>

#include "tests/support/process/Process.h"

namespace mdnstest {

namespace {

// Runs as: bash daemons.sh <scratch folder>, in the namespaces. Ends both
// daemons when it is ended itself.
const char kScript[] = R"SH(set -u
dir=$1
pids=()
trap 'for p in "${pids[@]}"; do kill "$p" 2>/dev/null; done; wait; exit 0' TERM INT
mount --make-rprivate / || exit 125
mount -t tmpfs tmpfs /run && mkdir -p /run/dbus /run/avahi-daemon || exit 125
ip link set lo up multicast on || exit 125
dbus-daemon --config-file="$dir/bus.conf" --nofork --nopidfile >"$dir/dbus.log" 2>&1 & pids+=($!)
wait_for_bus "unix:path=$dir/bus" || { echo "dbus-daemon does not answer" >&2; kill "${pids[@]}"; exit 125; }
export DBUS_SYSTEM_BUS_ADDRESS="unix:path=$dir/bus"
avahi-daemon -f "$dir/avahi.conf" --no-chroot --no-drop-root --no-rlimits >"$dir/avahi.log" 2>&1 & pids+=($!)
wait
)SH";

// The bus is of system type and listens on the socket dir/bus, the address BusAddress gives and
// the script waits on. Its default policy lets any user own any name, send and receive, so
// avahi-daemon can take its name and test clients of any user can call it.
std::string BusConf(const std::string& dir)
{
    return R"(<!DOCTYPE busconfig PUBLIC "-//freedesktop//DTD D-BUS Bus Configuration 1.0//EN"
 "http://www.freedesktop.org/standards/dbus/1.0/busconfig.dtd">
<busconfig>
  <type>system</type>
  <listen>unix:path=)" +
           dir + R"(/bus</listen>
  <auth>EXTERNAL</auth>
  <policy context="default">
    <allow user="*"/>
    <allow own="*"/>
    <allow send_destination="*"/>
    <allow receive_sender="*"/>
  </policy>
</busconfig>
)";
}

// True only when the file exists and this process may execute it.
bool Executable(const char* path) { return access(path, X_OK) == 0; }

// Waits until file holds text, at most ms.
bool WaitFor(const std::string& file, const std::string& text, int ms)
{
    // The whole file is reread every 20 ms. Only sleep time counts towards ms, so 60000 allows
    // 3000 checks, and reading adds to the real wait.
    for (int waited = 0; waited < ms; waited += 20) {
        if (ScratchDir::Read(file).find(text) != std::string::npos) {
            return true;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    return false;
}

}  // namespace

// This sits outside the anonymous namespace because the header declares it extern. Success is
// dbus-send's exit status for a GetId call; its output is discarded.
const char kWaitForBusShell[] = R"SH(wait_for_bus() {
  local i
  for i in $(seq 400); do
    dbus-send --bus="$1" --dest=org.freedesktop.DBus --print-reply /org/freedesktop/DBus \
      org.freedesktop.DBus.GetId >/dev/null 2>&1 && return 0
    sleep 0.05
  done
  return 1
}
)SH";

// IPv4 on lo only, so nothing leaves the namespace. A burst of 1000 per second keeps many records
// probed at once from being rate-limited. Host-info and workstation records are off, leaving only
// what is published.
std::string AvahiDaemonConf(const std::string& hostName)
{
    return "# A private daemon answering on lo only.\n"
           "[server]\n"
           "host-name=" +
           hostName +
           "\n"
           "use-ipv4=yes\n"
           "use-ipv6=no\n"
           "allow-interfaces=lo\n"
           "enable-dbus=yes\n"
           "ratelimit-interval-usec=1000000\n"
           "ratelimit-burst=1000\n"
           "[wide-area]\n"
           "enable-wide-area=no\n"
           "[publish]\n"
           "publish-hinfo=no\n"
           "publish-workstation=no\n"
           "[reflector]\n"
           "[rlimits]\n";
}

// Publishers end first, while the bus and avahi-daemon still run; then the shell, whose trap on
// TERM or INT kills both daemons and waits for them.
PrivateMdns::~PrivateMdns()
{
    Withdraw();
    testprocess::End(daemons_);
}

bool PrivateMdns::Available(std::string* why)
{
    // Creating the network namespace and mounting inside the mount namespace both need root.
    if (geteuid() != 0) {
        *why = "needs root for its namespaces";
        return false;
    }
    for (const char* tool : {"/usr/bin/dbus-daemon", "/usr/bin/dbus-send", "/usr/sbin/avahi-daemon",
                             "/usr/bin/avahi-publish", "/usr/bin/unshare", "/usr/sbin/ip"}) {
        if (!Executable(tool)) {
            *why = std::string("missing ") + tool;
            return false;
        }
    }
    return true;
}

std::string PrivateMdns::BusAddress() const { return "unix:path=" + dir_.Path() + "/bus"; }

bool PrivateMdns::Start(std::string* error)
{
    // The namespace must exist before the shell is spawned, since its command line names it.
    if (!ns_.Create(*error)) {
        return false;
    }
    dir_.Write("bus.conf", BusConf(dir_.Path()));
    dir_.Write("avahi.conf", AvahiDaemonConf("netsetup-test"));
    // The function text comes first, so wait_for_bus is defined before the script calls it.
    dir_.Write("daemons.sh", std::string(kWaitForBusShell) + kScript);
    // ip netns exec puts the shell in the network namespace, and unshare -m gives it a mount
    // namespace, so the tmpfs on /run stays out of the host. The script exits 125 when a setup
    // step fails.
    daemons_ = Spawn({"ip", "netns", "exec", ns_.Name(), "unshare", "-m", "bash", dir_ / "daemons.sh", dir_.Path()},
                     dir_ / "daemons.log");
    // Room for the bus's own wait in the script and a starved processor.
    if (daemons_ < 0 || !WaitFor(dir_ / "avahi.log", "Server startup complete", 60000)) {
        *error = "avahi-daemon did not start: " + ScratchDir::Read(dir_ / "daemons.log") +
                 ScratchDir::Read(dir_ / "dbus.log") + ScratchDir::Read(dir_ / "avahi.log");
        // All three logs go into the error, since any of the shell, dbus-daemon or avahi-daemon
        // may have failed.
        return false;
    }
    return true;
}

bool PrivateMdns::Publish(const std::vector<Service>& services, std::string* error)
{
    // All publishers start at once; their probes run side by side.
    std::vector<std::string> logs;
    for (const Service& service : services) {
        // published_ counts across calls, so log names never repeat: a first call with two
        // services writes publish0.log(.a) and publish1.log(.a), and the next starts at publish2.
        std::string log = dir_ / ("publish" + std::to_string(published_++) + ".log");
        std::vector<std::string> argv = {"avahi-publish", "-s",   "-H", service.host, service.name,
                                         "_scanner._tcp", "54921"};
        argv.insert(argv.end(), service.txt.begin(), service.txt.end());
        // Each address publisher is pushed right before its service publisher, and logs follow the
        // same order, so logs[i] matches publishers_[size - logs.size() + i].
        publishers_.push_back(Spawn({"avahi-publish", "-a", "-R", service.host, service.address}, log + ".a"));
        publishers_.push_back(Spawn(argv, log));
        logs.push_back(log + ".a");
        logs.push_back(log);
    }
    for (size_t i = 0; i < logs.size(); ++i) {
        // Only the pids this call added are checked. With 2 earlier pids and 2 services there are
        // 6 pids and 4 logs, so i = 0 checks index 2. The first failure returns; publishers
        // already started stay listed for Withdraw and the destructor.
        if (publishers_[publishers_.size() - logs.size() + i] < 0 || !WaitFor(logs[i], "Established", 10000)) {
            *error = "cannot publish: " + ScratchDir::Read(logs[i]);
            return false;
        }
    }
    return true;
}

void PrivateMdns::Withdraw()
{
    for (pid_t pid : publishers_) {
        testprocess::End(pid);
    }
    // Clearing keeps a later Withdraw or the destructor from ending these pids again; published_
    // is left as it is, so later log names stay distinct.
    publishers_.clear();
}

pid_t PrivateMdns::Spawn(const std::vector<std::string>& argv, const std::string& output)
{
    std::vector<std::string> env = testprocess::Environment({"DBUS_SYSTEM_BUS_ADDRESS"});
    // The variable points at BusAddress(), so avahi-publish reaches the private daemon through the
    // socket in the scratch folder.
    env.push_back("DBUS_SYSTEM_BUS_ADDRESS=" + BusAddress());
    return testprocess::Spawn(argv, env, "", output);
}

}  // namespace mdnstest
