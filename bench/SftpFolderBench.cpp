// A long SFTP folder opened again and again, as a person meets it: a folder
// of many empty files (100,000 unless told) on a local sshd, opened from the
// saved server's folder in a console session of the real executable, left
// with Back and opened again, five times in one session. For each opening it
// prints what the application held when it was tapped, its peak until the
// rows showed and what it held once left; beside it the peak of OpenSSH's
// sftp -b listing the same folder with "ls -l".
//
//   bench_sftp_folder [--entries COUNT] [--openings N] [--app PATH]
//
// Needs root and sshd (scripts/setup), as the server tests do.
#include "BenchContainer.h"
#include "ConsoleBench.h"
#include "QuillmereChild.h"
#include "support/SshdServer.h"
#include "support/TestUser.h"

#include "core/CHostObject.h"
#include "transfer/CSFTPHost.h"

#include <fcntl.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <string>
#include <vector>

namespace {

using consolebench::statusKilobytes;

// The row number of the entry on the last screen, as "row N".
std::string rowOf(const std::string& output, const std::string& name) {
    const size_t screen = output.rfind("--- screen ---");
    const size_t at = output.rfind(": " + name + " |");
    if (at == std::string::npos || (screen != std::string::npos && at < screen)) return {};
    const size_t start = output.rfind("row ", at);
    return start == std::string::npos ? std::string() : output.substr(start, at - start);
}

// The peak resident memory (KiB) of a program run to its end, or -1.
long peerPeakKiB(const std::vector<std::string>& args) {
    std::vector<char*> argv;
    for (const auto& a : args) argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    const pid_t pid = fork();
    if (pid < 0) return -1;
    if (pid == 0) {
        const int null = ::open("/dev/null", O_WRONLY);
        ::dup2(null, STDOUT_FILENO);
        ::dup2(null, STDERR_FILENO);
        execv(argv[0], argv.data());
        _exit(127);
    }
    int status = 0;
    rusage usage{};
    wait4(pid, &status, 0, &usage);
    return WIFEXITED(status) && WEXITSTATUS(status) == 0 ? usage.ru_maxrss : -1;
}

struct Opening {
    long startKiB = 0, peakKiB = 0, leftKiB = 0;
};

}  // namespace

int main(int argc, char** argv) {
    size_t entries = 100000;
    int openings = 5;
    for (int i = 1; i + 1 < argc; i += 2) {
        if (std::strcmp(argv[i], "--entries") == 0) entries = std::strtoul(argv[i + 1], nullptr, 10);
        else if (std::strcmp(argv[i], "--openings") == 0) openings = std::max(1, std::atoi(argv[i + 1]));
        else if (std::strcmp(argv[i], "--app") == 0) consolebench::application() = argv[i + 1];
    }
    benchsetup::BenchContainer container;
    container.open("quill-sftp-folder-bench");
    quilltest::SshdServer server;
    if (auto missing = server.missingPrerequisite()) {
        std::fprintf(stderr, "bench_sftp_folder: %s\n", missing->c_str());
        return 2;
    }
    if (!server.start()) {
        std::fprintf(stderr, "bench_sftp_folder: sshd: %s\n", server.error().c_str());
        return 2;
    }
    const std::string folder = server.sftpFilePath("many");
    ::mkdir(folder.c_str(), 0755);
    for (size_t i = 0; i < entries; ++i) {
        const std::string path = folder + "/entry-" + std::to_string(i) + ".txt";
        const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT, 0644);
        if (fd >= 0) ::close(fd);
    }
    quilltest::TestUser::chownTree(folder);
    auto host = std::make_shared<CSFTPHost>();
    host->setHostType(CHostObject::kHostTypeSFTP);
    host->setLoginType(SFTPLoginType::Password);
    host->setHostName("Box");
    host->setHostAddress(server.host());
    host->setHostPort(static_cast<uint64_t>(server.port()));
    host->setUserName(server.user());
    host->setUserPassword(server.password());
    host->setDefaultRemotePath(server.sftpPath());
    if (!host->coverSaveToFile()) {
        std::fprintf(stderr, "bench_sftp_folder: cannot save the server\n");
        return 2;
    }

    std::vector<Opening> measured;
    {
        quilltest::ConsoleSession session(container.root());
        const std::string shown = "of " + quilltest::groupedCount(entries);
        bool ok = session.waitFor("row 6: FTP Servers", 120000) && session.step("row 6", "row 0: Box", 60000) &&
                  session.step("row 0", "many |", 60000);
        for (int k = 0; ok && k < openings; ++k) {
            Opening o;
            o.startKiB = statusKilobytes(session.pid(), "VmRSS:");
            session.resetPeakMemory();
            const std::string row = rowOf(session.output(), "many");
            ok = !row.empty() && session.step(row, shown, 600000);
            o.peakKiB = statusKilobytes(session.pid(), "VmHWM:");
            ok = ok && session.step("back", "many |", 60000);
            o.leftKiB = statusKilobytes(session.pid(), "VmRSS:");
            if (ok) measured.push_back(o);
        }
        if (!ok) std::fprintf(stderr, "bench_sftp_folder: the session stopped:\n%s\n", session.output().c_str());
    }
    const std::string key = server.makeClientKey("ed25519", "", true);
    const std::string batch = container.root() + "/batch";
    std::ofstream(batch) << "ls -l " << folder << "\n";
    const long peer = peerPeakKiB({"/usr/bin/sftp", "-q", "-b", batch, "-P", std::to_string(server.port()), "-i", key,
                                   "-o", "StrictHostKeyChecking=no", "-o", "UserKnownHostsFile=/dev/null", "-o",
                                   "BatchMode=yes", server.user() + "@" + server.host()});
    server.stop();

    std::printf("\nA folder of %s entries opened %d times in one session of %s (MiB)\n\n", quilltest::groupedCount(entries).c_str(),
                openings, consolebench::application().c_str());
    std::printf("| opening | held when tapped | peak | peak above the first's start | held once left |\n");
    std::printf("|---:|---:|---:|---:|---:|\n");
    for (size_t k = 0; k < measured.size(); ++k) {
        const Opening& o = measured[k];
        std::printf("| %zu | %.1f | %.1f | %.1f | %.1f |\n", k + 1, o.startKiB / 1024.0, o.peakKiB / 1024.0,
                    (o.peakKiB - measured.front().startKiB) / 1024.0, o.leftKiB / 1024.0);
    }
    std::printf("\npeer: OpenSSH sftp -b \"ls -l\" of the same folder, peak %.1f MiB\n", peer / 1024.0);
    return static_cast<int>(measured.size()) == openings && peer > 0 ? 0 : 1;
}
