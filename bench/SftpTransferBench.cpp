// Download and upload of a 256 MiB file over SFTP from a local sshd: through
// the task centre (this system's client), and through the OpenSSH sftp client
// in the same run, so that the two rates can be compared. Prints MB/s and the
// peak resident memory of each.
#include "core/CFileObject.h"
#include "core/CHistoryObject.h"
#include "core/CHostObject.h"
#include "platform/services/Container.h"
#include "platform/services/RunLoop.h"
#include "support/SshdServer.h"
#include "support/TestContainer.h"
#include "support/TestUser.h"
#include "transfer/TaskArchiveClasses.h"
#include "transfer/CSFTPConfig.h"
#include "transfer/CSFTPHost.h"
#include "transfer/CSFTPWrapper.h"
#include "transfer/CTaskCenter.h"
#include "transfer/CTaskObject.h"

#include <benchmark/benchmark.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

namespace {

// Registers four single-iteration benchmarks, a download and an upload for each client, around one
// shared Bench that owns the server, the container and the source files. A benchmark function
// first checks that the fixture is ready, then calls its transfer function, which returns seconds
// or a negative value. That number goes to the library as manual time and to report(), which turns
// it into a rate. The main run loop is bound to the thread that first calls bench(), and
// runThroughCentre must drive it from that same thread.
constexpr uint64_t kFileSize = uint64_t(256) << 20;

// Writes the file in pieces, so that making it costs no memory of its own.
bool writeBigFile(const std::string& path) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    std::vector<char> block(1 << 20);
    // The fixed seed gives big.bin and up.bin the same bytes in every run. x carries on from block
    // to block, so neighbouring pieces differ.
    unsigned x = 12345;
    // The size is a whole number of blocks, 2^28 / 2^20 = 256 rounds; any other size would be
    // rounded up to the next MiB.
    for (uint64_t done = 0; done < kFileSize; done += block.size()) {
        for (auto& c : block) {
            x = x * 1103515245u + 12345u;
            c = static_cast<char>(x >> 16);
        }
        out.write(block.data(), static_cast<std::streamsize>(block.size()));
    }
    return static_cast<bool>(out);
}

// A high-water mark that never falls: with RUSAGE_SELF over the life of the process, with
// RUSAGE_CHILDREN the largest child waited for. An upload row therefore shows at least the peak of
// the same client's earlier download row.
double peakMiB(int who) {
    rusage usage{};
    getrusage(who, &usage);
    return static_cast<double>(usage.ru_maxrss) / 1024.0;  // kilobytes on Linux
}

struct Bench {
    quilltest::SshdServer server;
    std::string container;
    std::shared_ptr<CSFTPHost> host;
    // Set as the last step of the constructor, so an early return leaves it false and the reason
    // in error.
    bool ready = false;
    std::string error;

    Bench() {
        container = quilltest::makeTempFolder("quill-sftp-bench");
        platform::Container::setRoot(container);
        platform::RunLoop::main().bindToCurrentThread();
        CFileObject::registerArchiveClass();
        CHostObject::registerArchiveClass();
        CHistoryObject::registerArchiveClass();
        registerTaskArchiveClasses();
        CSFTPWrapper::shareSFTPWrapper();
        if (auto missing = server.missingPrerequisite()) {
            error = *missing;
            return;
        }
        if (!server.start()) {
            error = server.error();
            return;
        }
        const std::string remote = server.sftpFilePath("big.bin");
        if (!writeBigFile(remote) || !quilltest::TestUser::chownTree(remote) ||
            !writeBigFile(platform::Container::documentsPath() + "/up.bin")) {
            error = "cannot write the test files";
            return;
        }
        host = std::make_shared<CSFTPHost>();
        host->setHostAddress(server.host());
        host->setHostPort(static_cast<uint64_t>(server.port()));
        host->setUserName(server.user());
        host->setUserPassword(server.password());
        host->setLoginType(1);
        ready = true;
    }
    // Also runs after a failed set-up, because an early return still completes the construction.
    ~Bench() {
        server.stop();
        quilltest::removeTree(container);
    }
};

// Built on the first call, inside the first benchmark but before its timed loop. A failed set-up
// is not retried: later benchmarks find the same instance and skip with the same error.
Bench& bench() {
    static Bench b;
    return b;
}

std::shared_ptr<CFileObject> record(const std::string& folder, const std::string& name) {
    auto f = std::make_shared<CFileObject>();
    f->setStringFilePath(folder);
    f->setStringFileName(name);
    f->setFileFlag(CFileObject::kFlagFile);
    return f;
}

// One transfer through the task centre; seconds taken, negative on failure.
double runThroughCentre(bool download) {
    auto& b = bench();
    auto centre = CTaskCenter::sharedTaskCenter();
    const std::string docs = platform::Container::documentsPath();
    // Clears the result of an earlier download; a missing file is no error here.
    std::filesystem::remove(docs + "/big.bin");
    const auto began = std::chrono::steady_clock::now();
    if (download) {
        centre->setupTaskMode(CTaskObject::kModeSFTP | CTaskObject::kModeDownload);
        centre->setupTaskHost(b.host);
        centre->setupTaskLocalPath(docs);
        centre->addFileObjToFileQueue(record(b.server.sftpPath(), "big.bin"));
    } else {
        centre->setupTaskMode(CTaskObject::kModeSFTP | CTaskObject::kModeUpload);
        centre->setupTaskHost(b.host);
        centre->setupTaskRemotePath(b.server.sftpPath());
        centre->addFileObjToFileQueue(record(docs, "up.bin"));
    }
    centre->dumpTaskObjects();
    const auto& list = download ? centre->downloadArray() : centre->uploadArray();
    // This shared pointer keeps the status readable below even if the centre drops the task from
    // its list.
    std::shared_ptr<CTaskObject> task = list.empty() ? nullptr : list.front();
    if (!task) return -1;
    // Runs the main loop on this thread until the task leaves both states or 600 seconds pass.
    // After a time-out the task is not finished, so the check below returns -1.
    platform::RunLoop::main().runUntil([&] { return !task->checkTaskStatu(CTaskObject::kStatuWaiting | CTaskObject::kStatuRunning); },
                                       600.0);
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - began).count();
    if (!task->checkTaskStatu(CTaskObject::kStatuFinished)) return -1;
    return seconds;
}

// The same transfer through the OpenSSH sftp client (key log-in, batch mode).
double runThroughOpenSsh(bool download) {
    auto& b = bench();
    static std::string key;
    // Made once and before the clock starts, so key generation is not counted.
    if (key.empty()) key = b.server.makeClientKey("ed25519", "", true);
    const std::string docs = platform::Container::documentsPath();
    const std::string batch = b.container + "/batch";
    {
        // The inner scope closes the stream, so the batch file is complete before sftp reads it.
        std::ofstream out(batch);
        if (download) {
            out << "get " << b.server.sftpFilePath("big.bin") << " " << docs << "/openssh.bin\n";
        } else {
            out << "put " << docs << "/up.bin " << b.server.sftpFilePath("openssh-up.bin") << "\n";
        }
    }
    const std::string port = std::to_string(b.server.port());
    const std::string target = b.server.user() + "@" + b.server.host();
    // From here the time covers starting the process, connecting and logging in as well as the
    // copy.
    const auto began = std::chrono::steady_clock::now();
    const pid_t pid = fork();
    if (pid == 0) {
        execl("/usr/bin/sftp", "sftp", "-q", "-b", batch.c_str(), "-P", port.c_str(), "-i", key.c_str(), "-o",
              "StrictHostKeyChecking=no", "-o", "UserKnownHostsFile=/dev/null", "-o", "BatchMode=yes",
              target.c_str(), static_cast<char*>(nullptr));
        // Reached only if execl fails. _exit skips the static destructors, so the child does not
        // run ~Bench and remove the parent's container.
        _exit(127);
    }
    int status = 0;
    waitpid(pid, &status, 0);
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - began).count();
    // In batch mode sftp exits non-zero when a get or put fails; death by a signal counts as
    // failure too.
    return WIFEXITED(status) && WEXITSTATUS(status) == 0 ? seconds : -1;
}

void report(benchmark::State& state, double seconds, double peak) {
    if (seconds <= 0) {
        state.SkipWithError("transfer failed");
        return;
    }
    // Counted in units of 2^20 bytes: 256 MiB in 2 seconds gives 128.
    state.counters["MB/s"] = static_cast<double>(kFileSize) / (1024.0 * 1024.0) / seconds;
    state.counters["peak_MiB"] = peak;
}

void BM_Quillmere(benchmark::State& state, bool download) {
    if (!bench().ready) {
        state.SkipWithError(bench().error.c_str());
        return;
    }
    for (auto _ : state) {
        const double seconds = runThroughCentre(download);
        // A failed transfer has no usable time, so 1 stands in for it and report() marks the row
        // as an error.
        state.SetIterationTime(seconds > 0 ? seconds : 1);
        report(state, seconds, peakMiB(RUSAGE_SELF));
    }
}

void BM_OpenSshClient(benchmark::State& state, bool download) {
    if (!bench().ready) {
        state.SkipWithError(bench().error.c_str());
        return;
    }
    for (auto _ : state) {
        const double seconds = runThroughOpenSsh(download);
        state.SetIterationTime(seconds > 0 ? seconds : 1);
        // The largest child process so far: the sftp client and its ssh.
        report(state, seconds, peakMiB(RUSAGE_CHILDREN));
    }
}

// UseManualTime makes the library show the value from SetIterationTime instead of timing the loop
// body itself.
BENCHMARK_CAPTURE(BM_Quillmere, Download256MiB, true)->Iterations(1)->UseManualTime()->Unit(benchmark::kSecond);
BENCHMARK_CAPTURE(BM_OpenSshClient, Download256MiB, true)->Iterations(1)->UseManualTime()->Unit(benchmark::kSecond);
BENCHMARK_CAPTURE(BM_Quillmere, Upload256MiB, false)->Iterations(1)->UseManualTime()->Unit(benchmark::kSecond);
BENCHMARK_CAPTURE(BM_OpenSshClient, Upload256MiB, false)->Iterations(1)->UseManualTime()->Unit(benchmark::kSecond);

}  // namespace
