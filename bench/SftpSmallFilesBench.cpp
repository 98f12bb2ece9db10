// Many small files uploaded over SFTP through the task centre, beside
// OpenSSH's sftp -b putting the same files over the same sshd (one session,
// a put per file), in the same run, median of the repetitions. A second row
// runs fewer files with no session kept between tasks (each task opens and
// closes its own session), the rate before sessions were shared.
//
//   bench_sftp_small_files [--reps N] [--files COUNT] [--bytes SIZE] [--single COUNT]
//
// Needs root and sshd (scripts/setup), as the server tests do.
#include "BenchContainer.h"
#include "ConsoleBench.h"
#include "support/ServerProcess.h"
#include "support/SshdServer.h"
#include "support/TestContainer.h"
#include "support/TestUser.h"

#include "core/CFileObject.h"
#include "core/CoreArchiveClasses.h"
#include "platform/services/Container.h"
#include "platform/services/FileManager.h"
#include "platform/services/InstanceOwner.h"
#include "platform/services/RunLoop.h"
#include "transfer/CSFTPHost.h"
#include "transfer/CSFTPSessionPool.h"
#include "transfer/CSFTPWrapper.h"
#include "transfer/CServiceModule.h"
#include "transfer/CTaskCenter.h"
#include "transfer/CTaskObject.h"
#include "transfer/TaskArchiveClasses.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace {

using consolebench::Clock;
using consolebench::median;
using consolebench::seconds;

// Owns what both sides of the comparison share: the container, the sshd and one set of local
// files. setUp has to succeed before ours or peer is called, since they need the running server,
// the files and, for peer, the client key. Each call uploads the first `count` files, so count
// must not exceed the number given to the constructor.
class Bench {
public:
    Bench(int files, size_t bytes) : files_(files), bytes_(bytes) {}
    ~Bench() {
        server_.stop();
        container_.close();
    }

    // Stops at the first step that fails and leaves the reason in error(). The local folder's path
    // is asked for only once the container is open.
    bool setUp() {
        container_.open("quill-sftp-small-bench");
        CServiceModule::install(CSFTPWrapper::serviceModule());
        if (auto missing = server_.missingPrerequisite()) return fail(*missing);
        if (!server_.start()) return fail("sshd: " + server_.error());
        local_ = platform::Container::documentsPath() + "/small";
        platform::FileManager::createDirectory(local_, true);
        std::string bytes(bytes_, '\0');
        // A xorshift generator fills the files with noise. The start value is fixed, so each run
        // of the bench writes the same bytes, and it must not be zero, or every byte would be
        // zero. The state carries on from file to file, so they do not repeat one another.
        uint64_t x = 88172645463325252ull;
        for (int i = 0; i < files_; ++i) {
            for (auto& c : bytes) {
                x ^= x << 13;
                x ^= x >> 7;
                x ^= x << 17;
                c = static_cast<char>(x);
            }
            std::ofstream(local_ + "/" + name(i), std::ios::binary) << bytes;
        }
        // Only peer logs in with this key; ours uses the password.
        key_ = server_.makeClientKey("ed25519", "", true);
        if (key_.empty()) return fail("cannot make the sftp client key");
        return true;
    }

    const std::string& error() const { return error_; }

    // Seconds for `count` uploads through the task centre into a new remote
    // folder; nothing when one of them did not finish.
    std::optional<double> ours(const std::string& folder, int count) {
        const std::string remote = remoteFolder(folder);
        if (remote.empty()) return std::nullopt;
        auto centre = CTaskCenter::sharedTaskCenter();
        // The task centre is shared by all runs, so mode, host and remote path are set afresh for
        // each.
        centre->setupTaskMode(CTaskObject::kModeSFTP | CTaskObject::kModeUpload);
        auto host = std::make_shared<CSFTPHost>();
        host->setHostAddress(server_.host());
        host->setHostPort(static_cast<uint64_t>(server_.port()));
        host->setUserName(server_.user());
        host->setUserPassword(server_.password());
        host->setLoginType(SFTPLoginType::Password);
        centre->setupTaskHost(host);
        centre->setupTaskRemotePath(remote);
        for (int i = 0; i < count; ++i) {
            auto f = std::make_shared<CFileObject>();
            f->setStringFilePath(local_);
            f->setStringFileName(name(i));
            // Not read from the disk: setUp wrote exactly this many bytes to each file.
            f->setFileSize(static_cast<int64_t>(bytes_));
            f->setFileFlag(CFileObject::kFlagFile);
            centre->addFileObjToFileQueue(f);
        }
        // A finished task may still be in the list for a moment: ours are
        // the ones it did not hold before.
        const auto before = centre->uploadArray();
        // The clock starts once the queue is filled, so making the file objects is not counted,
        // while turning the queue into tasks is.
        const auto began = Clock::now();
        centre->dumpTaskObjects();
        std::vector<std::shared_ptr<CTaskObject>> tasks;
        for (const auto& t : centre->uploadArray())
            if (std::find(before.begin(), before.end(), t) == before.end()) tasks.push_back(t);
        // Waits until no task is waiting or running. A task that failed counts as settled too, so
        // it ends the wait early rather than holding it to the limit; the loop further down tells
        // finished from failed.
        platform::RunLoop::main().runUntil(
            [&] {
                for (const auto& t : tasks)
                    if (t->checkTaskStatu(CTaskObject::kStatuWaiting | CTaskObject::kStatuRunning)) return false;
                return true;
            },
            3600);
        const double taken = seconds(began);
        int unfinished = 0;
        for (const auto& t : tasks) {
            if (t->checkTaskStatu(CTaskObject::kStatuFinished)) continue;
            // Only the first unfinished task prints its code, so a broken server does not flood
            // the output.
            if (unfinished++ == 0) std::cerr << " (code " << t->errorCode() << ")";
        }
        // The count is checked as well: with 99 tasks made for 100 files, all of them finished,
        // `unfinished` is 0 and the time would still be wrong.
        if (unfinished > 0 || static_cast<int>(tasks.size()) != count) {
            std::cerr << " " << unfinished << " of " << tasks.size() << " tasks did not finish;";
            return std::nullopt;
        }
        return taken;
    }

    // Seconds for OpenSSH's sftp to put the same files, one put each, in one
    // session.
    std::optional<double> peer(const std::string& folder, int count) {
        const std::string remote = remoteFolder(folder);
        if (remote.empty()) return std::nullopt;
        const std::string batch = container_.root() + "/batch";
        {
            // The inner block closes the stream, so the whole batch is on disk before sftp reads
            // it. Opening it again for a later run replaces the old contents.
            std::ofstream b(batch);
            for (int i = 0; i < count; ++i) b << "put " << local_ << "/" << name(i) << " " << remote << "/\n";
        }
        // The time includes starting the sftp process and its login.
        const auto began = Clock::now();
        std::string output;
        // BatchMode forbids password prompts, so the login rests on the key.
        const bool ok = quilltest::ServerProcess::runTool(
            {"/usr/bin/sftp", "-q", "-b", batch, "-P", std::to_string(server_.port()), "-i", key_, "-o",
             "StrictHostKeyChecking=no", "-o", "UserKnownHostsFile=/dev/null", "-o", "BatchMode=yes",
             server_.user() + "@" + server_.host()},
            &output);
        const double taken = seconds(began);
        if (!ok) {
            std::cerr << output;
            return std::nullopt;
        }
        return taken;
    }

    // Drops the files of a run on the server, so runs do not fill its disk.
    void clear(const std::string& folder) {
        // With the error code given, a folder that is absent or cannot be removed does not throw
        // and end the bench.
        std::error_code ec;
        std::filesystem::remove_all(server_.sftpFilePath(folder), ec);
    }

private:
    // Used for writing, queueing and the batch alike, so index i means the same file on both
    // sides.
    static std::string name(int i) { return "f" + std::to_string(i) + ".bin"; }

    // Makes the folder directly on the disk and hands it to the test user, who must be able to
    // write there once logged in. Returns an empty string on failure, which callers take as a
    // failed run.
    std::string remoteFolder(const std::string& folder) {
        const std::string path = server_.sftpFilePath(folder);
        std::error_code ec;
        std::filesystem::create_directories(path, ec);
        if (ec || !quilltest::TestUser::chownTree(path)) return {};
        return path;
    }

    bool fail(const std::string& why) {
        error_ = why;
        return false;
    }

    int files_;
    size_t bytes_;
    benchsetup::BenchContainer container_;
    quilltest::SshdServer server_;
    std::string local_, key_, error_;
};

// `ours` and `peers` grow together: the same index is the same repetition.
struct Row {
    const char* what;
    int files;
    std::vector<double> ours, peers;
    bool failed = false;
};

}  // namespace

int main(int argc, char** argv) {
    int reps = 3;
    int files = 3000;
    int single = 100;
    size_t bytes = 4096;
    // Options come in pairs. A last option without a value is ignored, and an unknown one is
    // skipped with its value. Text that is no number reads as 0, so it gives 1 for --files but
    // empty files for --bytes.
    for (int i = 1; i + 1 < argc; i += 2) {
        if (std::strcmp(argv[i], "--reps") == 0) reps = std::max(1, std::atoi(argv[i + 1]));
        else if (std::strcmp(argv[i], "--files") == 0) files = std::max(1, std::atoi(argv[i + 1]));
        else if (std::strcmp(argv[i], "--single") == 0) single = std::max(0, std::atoi(argv[i + 1]));
        else if (std::strcmp(argv[i], "--bytes") == 0) bytes = static_cast<size_t>(std::max(0, std::atoi(argv[i + 1])));
    }
    // Enough files for the longer row: --files 50 --single 100 makes 100.
    Bench bench(std::max(files, single), bytes);
    if (!bench.setUp()) {
        std::cerr << "bench_sftp_small_files: " << bench.error() << "\n";
        return 2;
    }
    std::vector<Row> rows = {{"sessions kept between tasks", files, {}, {}}};
    if (single > 0) rows.push_back({"a session per task", single, {}, {}});
    for (auto& row : rows) {
        const bool perTask = &row != &rows.front();
        // The limits are saved for each row and put back after its repetitions, also when one
        // failed, because they are global to the pool.
        const CSFTPSessionPool::Limits kept = CSFTPSessionPool::limits();
        if (perTask) CSFTPSessionPool::setLimits({0, kept.idleSeconds});
        std::cerr << row.what << " (ours/peer s):";
        for (int r = 0; r < reps && !row.failed; ++r) {
            // Gives each run a new remote folder, such as ours-0 and then ours-0-single, so no
            // upload meets files of an earlier one.
            const std::string tag = std::to_string(r) + (perTask ? "-single" : "");
            const auto o = bench.ours("ours-" + tag, row.files);
            const auto p = bench.peer("peer-" + tag, row.files);
            // Cleared before the results are looked at, so a failed run leaves its files behind no
            // more than a good one.
            bench.clear("ours-" + tag);
            bench.clear("peer-" + tag);
            // One failure on either side drops the pair and fails the whole row, even if earlier
            // repetitions succeeded.
            if (!o || !p) {
                row.failed = true;
                std::cerr << " failed";
                break;
            }
            row.ours.push_back(*o);
            row.peers.push_back(*p);
            std::cerr << " " << *o << "/" << *p;
        }
        std::cerr << "\n";
        CSFTPSessionPool::setLimits(kept);
    }

    std::printf("\nSmall files (%zu bytes each) uploaded over SFTP on loopback, median of %d\n\n", bytes, reps);
    std::printf("| our tasks | files | our s | our files/s | peer s | peer files/s | our time / peer |\n");
    std::printf("|---|---:|---:|---:|---:|---:|---:|\n");
    bool allDone = true;
    for (const auto& row : rows) {
        // A failed row may hold no times at all, so it must not reach median.
        if (row.failed) {
            allDone = false;
            std::printf("| %s | %d | failed | | | | |\n", row.what, row.files);
            continue;
        }
        // With medians of 6 s and 4 s for 3000 files the row shows 500 and 750 files/s and a ratio
        // of 1.50; above 1 means ours is slower.
        const double o = median(row.ours), p = median(row.peers);
        std::printf("| %s | %d | %.2f | %.0f | %.2f | %.0f | %.2f |\n", row.what, row.files, o, row.files / o, p,
                    row.files / p, o / p);
    }
    std::printf("\npeer: OpenSSH sftp -b, one put per file in one session, against the same sshd\n");
    // 1 means a row failed, 2 that the setup did.
    return allDone ? 0 : 1;
}
