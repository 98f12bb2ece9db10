/*
 * Makes the system account that the test servers log in with, and hands files over to it. ensure()
 * runs makeUser() once per process and keeps its outcome, while a file lock orders the processes
 * that run side by side. uid(), gid() and chownTree() look the account up by name at each call, so
 * they need it to exist already.
 */
#include "TestUser.h"

#include "ServerProcess.h"

#include <fcntl.h>
#include <pwd.h>
#include <sys/file.h>
#include <unistd.h>

#include <filesystem>
#include <mutex>
#include <sstream>

namespace quilltest {
namespace {

struct Outcome {
    bool ok = false;
    std::string error;
};

bool inFile(const std::string& path, const std::string& line) {
    std::istringstream text(ServerProcess::readFile(path));
    std::string l;
    while (std::getline(text, l))
        if (l == line) return true;
    return false;
}

Outcome makeUser() {
    if (geteuid() != 0) return {false, "making the test user needs root"};
    int lock = open("/tmp/quilltest-user.lock", O_RDWR | O_CREAT | O_CLOEXEC, 0600);
    if (lock < 0) return {false, "cannot open /tmp/quilltest-user.lock"};
    // Held from the look-up to the password change: two processes that both found no user would
    // otherwise both call useradd. The kernel drops the lock if the process dies, and O_CLOEXEC
    // keeps the tools started below from inheriting it.
    flock(lock, LOCK_EX);
    Outcome result{true, {}};
    std::string out;
    if (!getpwnam(TestUser::name().c_str()) &&
        !ServerProcess::runTool({"useradd", "-m", "-s", "/bin/bash", TestUser::name()}, &out)) {
        result = {false, "useradd failed: " + out};
    }
    // PAM refuses a user whose shell is not listed or who is barred from FTP.
    if (result.ok && !inFile("/etc/shells", "/bin/bash")) result = {false, "/bin/bash is not in /etc/shells"};
    if (result.ok && inFile("/etc/ftpusers", TestUser::name()))
        result = {false, TestUser::name() + " is listed in /etc/ftpusers"};
    if (result.ok &&
        // Hashed with SHA-512 rather than the system's default yescrypt, which
        // is slow on purpose: the servers check the password at every log-in
        // of every test, and this throwaway user's password is no secret.
        !ServerProcess::runTool({"chpasswd", "-c", "SHA512"}, &out,
                                TestUser::name() + ":" + TestUser::password() + "\n"))
        result = {false, "chpasswd failed: " + out};
    flock(lock, LOCK_UN);
    close(lock);
    return result;
}

}  // namespace

const std::string& TestUser::name() {
    static const std::string n = "quilltest";
    return n;
}

const std::string& TestUser::password() {
    static const std::string p = "Quill-Test-Pass-1";
    return p;
}

bool TestUser::ensure(std::string* error) {
    static std::once_flag once;
    static Outcome outcome;
    // A failure is kept as well: later calls report the same error and do not try again.
    std::call_once(once, [] { outcome = makeUser(); });
    if (!outcome.ok && error) *error = outcome.error;
    return outcome.ok;
}

uid_t TestUser::uid() {
    passwd* pw = getpwnam(name().c_str());
    return pw ? pw->pw_uid : static_cast<uid_t>(-1);
}

gid_t TestUser::gid() {
    passwd* pw = getpwnam(name().c_str());
    return pw ? pw->pw_gid : static_cast<gid_t>(-1);
}

bool TestUser::chownTree(const std::string& path) {
    uid_t u = uid();
    gid_t g = gid();
    // An unknown user shows up as -1, which lchown would take as "leave the owner unchanged" and
    // report as success.
    if (u == static_cast<uid_t>(-1)) return false;
    if (lchown(path.c_str(), u, g) != 0) return false;
    std::error_code ec;
    // symlink_status does not follow links, so a link to a folder changes hands itself and the
    // folder behind it is left alone.
    if (!std::filesystem::is_directory(std::filesystem::symlink_status(path, ec))) return true;
    for (auto it = std::filesystem::recursive_directory_iterator(path, ec);
         !ec && it != std::filesystem::recursive_directory_iterator(); it.increment(ec)) {
        if (lchown(it->path().c_str(), u, g) != 0) return false;
    }
    // An error while walking ends the loop early, so it has to be told apart from a finished walk
    // here.
    return !ec;
}

}  // namespace quilltest
