/*
 * Builds a throw-away network in start(): bus first, then namespace, veth link and daemon. The
 * first step that fails makes start() return false with the reason in error_, and what was built
 * by then stays until stop() runs, from the destructor, the next start() or the test. stop() ends
 * the processes before it takes away what they use, guided by namespaceMade_, busAddress_ and
 * folder_, which record what there is to undo. publish() needs a successful start(), because its
 * tool finds the daemon through busAddress_.
 */
#include "AvahiNetwork.h"

#include "TestContainer.h"

#include <signal.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <sstream>

namespace quilltest {
namespace {

// Full paths, because access() in missingPrerequisite() does not search PATH.
constexpr const char* kIp = "/usr/sbin/ip";
constexpr const char* kUnshare = "/usr/bin/unshare";
constexpr const char* kDbusDaemon = "/usr/bin/dbus-daemon";
constexpr const char* kAvahiDaemon = "/usr/sbin/avahi-daemon";
constexpr const char* kAvahiPublish = "/usr/bin/avahi-publish";
// Namespaces of this fixture are named by the test process: prefix and PID.
constexpr const char* kNamespacePrefix = "quilltest-avahi-";
// This name can be the same in every run: the interface is created inside the fixture's own
// namespace. The host end shares its namespace with other runs and so carries the PID.
constexpr const char* kDaemonInterface = "qmavahi0";

bool logHolds(const std::string& path, const std::string& text) {
    return ServerProcess::readFile(path).find(text) != std::string::npos;
}

}  // namespace

AvahiNetwork::AvahiNetwork() {
    const unsigned pid = static_cast<unsigned>(getpid());
    namespace_ = kNamespacePrefix + std::to_string(pid);
    hostInterface_ = "qmav" + std::to_string(pid % 10000000);
    // A /24 of its own for each test process, so that runs side by side
    // never share an address.
    const std::string net = "10." + std::to_string(100 + pid % 100) + "." + std::to_string(pid / 100 % 250);
    hostAddress_ = net + ".1";
    daemonAddress_ = net + ".2";
}

AvahiNetwork::~AvahiNetwork() { stop(); }

std::optional<std::string> AvahiNetwork::missingPrerequisite() const {
    for (const char* program : {kIp, kUnshare, kDbusDaemon, kAvahiDaemon, kAvahiPublish}) {
        if (access(program, X_OK) != 0) return std::string(program) + " is missing (bash scripts/setup installs it)";
    }
    if (geteuid() != 0) return std::string("building a network namespace needs root");
    return std::nullopt;
}

// Runs one set-up command; on failure error_ gets the whole command line and its output, so the
// test's message shows which step broke.
bool AvahiNetwork::run(const std::vector<std::string>& argv) {
    std::string output;
    if (ServerProcess::runTool(argv, &output)) return true;
    std::string command;
    for (const auto& a : argv) command += a + " ";
    error_ = command + "failed: " + output;
    return false;
}

void AvahiNetwork::removeStaleNamespaces() {
    std::string list;
    ServerProcess::runTool({kIp, "netns", "list"}, &list);
    std::istringstream lines(list);
    std::string line;
    while (std::getline(lines, line)) {
        // A line may read "quilltest-avahi-4321 (id: 0)"; the name ends at the first space, or is
        // the whole line when there is none.
        const std::string name = line.substr(0, line.find(' '));
        if (name.rfind(kNamespacePrefix, 0) != 0) continue;
        const pid_t owner = static_cast<pid_t>(std::atol(name.c_str() + std::strlen(kNamespacePrefix)));
        // Signal 0 delivers nothing and only asks whether the process exists. Any error but ESRCH,
        // such as EPERM, still means a living owner. The test for owner > 0 comes first because
        // kill(0, ...) would address our own process group.
        if (owner > 0 && (kill(owner, 0) == 0 || errno != ESRCH)) continue;  // its test still runs
        ServerProcess::runTool({kIp, "netns", "delete", name});
    }
}

bool AvahiNetwork::start() {
    // Makes start() repeatable: leftovers of an earlier or half-failed start go before the members
    // are filled again.
    stop();
    error_.clear();
    if (auto missing = missingPrerequisite()) {
        error_ = *missing;
        return false;
    }
    removeStaleNamespaces();
    folder_ = makeTempFolder("quill-avahi");
    if (folder_.empty()) {
        error_ = "cannot make a temporary folder";
        return false;
    }

    // The bus: a system bus that lets every local client own and call anything.
    const std::string socket = folder_ + "/system_bus_socket";
    busAddress_ = "unix:path=" + socket;
    ServerProcess::writeFile(folder_ + "/bus.conf",
                             "<!DOCTYPE busconfig PUBLIC \"-//freedesktop//DTD D-Bus Bus Configuration 1.0//EN\"\n"
                             " \"http://www.freedesktop.org/standards/dbus/1.0/busconfig.dtd\">\n"
                             "<busconfig>\n  <type>system</type>\n  <listen>" + busAddress_ + "</listen>\n"
                             "  <auth>EXTERNAL</auth>\n  <policy context=\"default\">\n"
                             "    <allow user=\"*\"/>\n    <allow own=\"*\"/>\n"
                             "    <allow send_destination=\"*\"/>\n    <allow receive_sender=\"*\"/>\n"
                             "  </policy>\n</busconfig>\n");
    // With --nofork the daemon stays the process that bus_ started, so bus_.stop() ends the daemon
    // itself. The socket file appearing is the sign that clients can connect.
    if (!bus_.startWhen({kDbusDaemon, "--config-file=" + folder_ + "/bus.conf", "--nofork", "--nopidfile"},
                        folder_ + "/bus.log", [&] { return std::filesystem::exists(socket); },
                        "open its socket")) {
        error_ = bus_.error();
        return false;
    }

    // The namespace and its link to ours.
    if (!run({kIp, "netns", "add", namespace_})) return false;
    // Set before the link is built, so that stop() removes the namespace even when one of the next
    // commands fails.
    namespaceMade_ = true;
    const std::vector<std::string> inside = {kIp, "netns", "exec", namespace_};
    // Prefixes a command with "ip netns exec <namespace>", so that it acts on the daemon's side of
    // the link.
    auto within = [&](std::vector<std::string> argv) {
        std::vector<std::string> all = inside;
        all.insert(all.end(), argv.begin(), argv.end());
        return all;
    };
    // The peer is created directly in the namespace. The chain stops at the first failure, which
    // leaves that command in error_. Loopback is brought up as well, since it starts down in a new
    // namespace.
    if (!run({kIp, "link", "add", hostInterface_, "type", "veth", "peer", "name", kDaemonInterface, "netns",
              namespace_}) ||
        !run({kIp, "addr", "add", hostAddress_ + "/24", "dev", hostInterface_}) ||
        !run({kIp, "link", "set", hostInterface_, "up"}) ||
        !run(within({kIp, "addr", "add", daemonAddress_ + "/24", "dev", kDaemonInterface})) ||
        !run(within({kIp, "link", "set", kDaemonInterface, "up"})) || !run(within({kIp, "link", "set", "lo", "up"})))
        return false;

    // The daemon, inside, on our bus. Its PID file has a fixed place: a
    // mount of its own hides it from any daemon of the machine.
    ServerProcess::writeFile(folder_ + "/avahi.conf",
                             "[server]\nhost-name=quilltest-" + std::to_string(getpid()) +
                                 "\nuse-ipv4=yes\nuse-ipv6=no\nallow-interfaces=" + kDaemonInterface +
                                 "\nenable-dbus=yes\n[wide-area]\nenable-wide-area=no\n"
                                 "[publish]\npublish-hinfo=no\npublish-workstation=no\n");
    // A socket with a path belongs to the file system and not to a network namespace, so the
    // daemon inside can reach the bus outside.
    daemon_.setExtraEnvironment({"DBUS_SYSTEM_BUS_ADDRESS=" + busAddress_});
    const std::string daemonLog = folder_ + "/avahi.log";
    // The final exec replaces the shell with the daemon, so no shell is left between daemon_ and
    // the process it has to stop.
    if (!daemon_.startWhen(within({kUnshare, "--mount", "/bin/sh", "-c",
                                   "mkdir -p /run/avahi-daemon && mount -t tmpfs quilltest /run/avahi-daemon && "
                                   "exec " + std::string(kAvahiDaemon) + " -f " + folder_ +
                                       "/avahi.conf --no-drop-root --no-chroot --no-rlimits"}),
                           daemonLog, [&] { return logHolds(daemonLog, "Server startup complete"); },
                           "report its start-up")) {
        error_ = daemon_.error();
        return false;
    }

    // Kept so that stop() can put the caller's own value back.
    if (const char* saved = std::getenv("DBUS_SYSTEM_BUS_ADDRESS")) savedBusAddress_ = saved;
    setenv("DBUS_SYSTEM_BUS_ADDRESS", busAddress_.c_str(), 1);
    return true;
}

bool AvahiNetwork::publish(const std::string& name, const std::string& type, int port) {
    publisher_.setExtraEnvironment({"DBUS_SYSTEM_BUS_ADDRESS=" + busAddress_});
    const std::string log = folder_ + "/publish.log";
    // An "Established" line left by an earlier publish would otherwise pass for this one's.
    std::filesystem::remove(log);
    if (publisher_.startWhen({kAvahiPublish, "-s", name, type, std::to_string(port)}, log,
                             [&] { return logHolds(log, "Established under name"); }, "establish the service"))
        return true;
    error_ = publisher_.error();
    return false;
}

// avahi-publish keeps a service registered for as long as it runs, so ending the process withdraws
// it.
void AvahiNetwork::withdraw() { publisher_.stop(); }

void AvahiNetwork::stopDaemon() {
    publisher_.stop();
    daemon_.stop();
}

void AvahiNetwork::stop() {
    publisher_.stop();
    daemon_.stop();
    bus_.stop();
    if (namespaceMade_) {
        // Deleting the namespace deletes the veth pair with it.
        ServerProcess::runTool({kIp, "netns", "delete", namespace_});
        // The result is not looked at, since the link may already have gone with the namespace.
        ServerProcess::runTool({kIp, "link", "delete", hostInterface_});
        namespaceMade_ = false;
    }
    if (!busAddress_.empty()) {
        if (savedBusAddress_)
            setenv("DBUS_SYSTEM_BUS_ADDRESS", savedBusAddress_->c_str(), 1);
        else
            unsetenv("DBUS_SYSTEM_BUS_ADDRESS");
        savedBusAddress_.reset();
        busAddress_.clear();
    }
    if (!folder_.empty()) {
        // Comes last, because the processes stopped above have their socket, configuration and
        // logs in this folder.
        removeTree(folder_);
        folder_.clear();
    }
}

}  // namespace quilltest
