// Saved tasks at start-up and on the way out. Plants N task files (half
// stopped, half waiting; the waiting ones point at a closed loopback port) in
// a fresh container, then:
//  - StartAndExit runs the real quillmere executable on that container and
//    reports the time until its main loop runs (its greeting is printed right
//    before the loop starts), until its first screen is printed whole, whether
//    that first screen already counts the waiting tasks, the time from the
//    end of its input to its exit, and its peak memory, also per task above an
//    empty container's (whose first screen and exit are the row's peer
//    figures). The input ends right after the first screen, or once the
//    queue settled (every waiting task failed: the home menu reads "No
//    transfers" again), also with task files of the older form that keep
//    their server's password in themselves;
//  - Save loads the tasks into a task centre in this process and reports the
//    time of a save with nothing changed and of one with every task changed.
// The executable is looked for beside this one (../app/quillmere) unless
// QUILLMERE_BINARY names it.
#include "support/RawRecord.h"
#include "support/TestContainer.h"
#include "platform/services/InstanceOwner.h"

#include "core/CFileObject.h"
#include "core/CoreArchiveClasses.h"
#include "core/CHostObject.h"
#include "platform/services/Container.h"
#include "platform/services/FileManager.h"
#include "platform/services/KeyedArchiver.h"
#include "platform/services/RunLoop.h"
#include "platform/services/TextUtils.h"
#include "transfer/CFTPHost.h"
#include "transfer/CFTPTask.h"
#include "transfer/CTaskCenter.h"
#include "transfer/CTaskObject.h"
#include "transfer/TaskQueueOrder.h"
#include "transfer/TaskArchiveClasses.h"

#include <benchmark/benchmark.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>

namespace {

using Clock = std::chrono::steady_clock;
using Task = CTaskObject;

double secondsSince(Clock::time_point began) {
    return std::chrono::duration<double>(Clock::now() - began).count();
}

// A loopback port that nothing listens on: bound once, then released.
int closedPort() {
    int fd = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof address;
    ::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address);
    ::getsockname(fd, reinterpret_cast<sockaddr*>(&address), &length);
    ::close(fd);
    return ntohs(address.sin_port);
}

// The stored classes, into each owner the bench makes.
void registerClasses() {
    registerCoreArchiveClasses();
    registerTaskArchiveClasses();
}

// What a run of the executable meets and when its input ends.
enum class Run {
    exitAfterFirstScreen,
    allStopped,        // nothing starts or changes; exit after the first screen
    exitSettled,       // exit once every waiting task has failed
    olderFilesSettled  // the same with task files of the older form
};

using quilltest::RawRecord;

// The task's file as an older release wrote it: the server record in it
// keeps its password.
bool writeOlderTaskFile(const CTaskObject& task, int port) {
    auto host = std::make_shared<RawRecord>(CFTPHost::kArchiveClassName, [port](platform::KeyedArchiver& c) {
        c.encodeString("kHostName", std::string("bench"));
        c.encodeInt64("kHostType", CFTPHost().hostType());
        c.encodeString("kHostGUUID", std::string("0a0b0c0d-1111-2222-3333-444455556666"));
        c.encodeString("kHostAddress", std::string("127.0.0.1"));
        c.encodeInt64("kHostPort", port);
        c.encodeString("kUserName", std::string("bench"));
        c.encodeString("kUserPassword", std::string("older-bench-secret"));
    });
    RawRecord record(CFTPTask::kArchiveClassName, [&](platform::KeyedArchiver& c) {
        task.encodeWithCoder(c);
        c.encodeObject("kHostObject", host);
    });
    auto bytes = platform::KeyedArchiver::archivedDataWithRootObject(record);
    const std::string folder = CTaskObject::taskCfgFolderPath();
    platform::FileManager::createDirectory(folder, true);
    return bytes && platform::FileManager::writeAtomically(folder + "/" + task.taskGUUID().value_or(""), *bytes, 0644,
                                                           nullptr, platform::FileManager::Flush::none);
}

// A fresh container holding `count` saved FTP tasks, uploads and downloads,
// every other one stopped after a failure, the rest waiting (or, with
// allStopped, every one stopped, so that nothing starts or changes; with
// older, in files of the older form).
std::string plantContainer(int count, bool allStopped = false, bool older = false) {
    std::string root = quilltest::makeTempFolder("quill-taskfiles-bench");
    // The tasks save through the shared path manager: an owner of its own
    // for the planting, holding the container.
    platform::InstanceOwner owner;
    platform::Container::setRoot(root);
    platform::RunLoop::main().bindToCurrentThread();
    registerClasses();
    const int port = closedPort();
    auto host = std::make_shared<CFTPHost>();
    host->setHostAddress(std::string("127.0.0.1"));
    host->setHostPort(static_cast<uint64_t>(port));
    host->setUserName(std::string("bench"));
    const std::string documents = platform::Container::documentsPath();
    std::vector<std::shared_ptr<CTaskObject>> planted;
    for (int i = 0; i < count; ++i) {
        auto task = std::make_shared<CFTPTask>();
        const bool download = i % 2 == 0;
        task->setTaskMode(Task::kModeFTP | (download ? Task::kModeDownload : Task::kModeUpload));
        if (!older) task->setHostObject(host);
        task->setLocalFileName("picture-" + std::to_string(i) + ".jpg");
        task->setLocalFilePath(documents);
        task->setRemoteFileName("picture-" + std::to_string(i) + ".jpg");
        task->setRemoteFilePath(std::string("/incoming"));
        task->setTotalSize(2'000'000 + static_cast<uint64_t>(i));
        task->setStartTime(platform::Date::now());
        if (allStopped || i % 4 < 2) {
            task->setTaskStatu(Task::kStatuFailed | Task::kStatuStopped);
            task->setErrorCode(8);
            task->setTaskProgress(0.25);
        }
        if (older) {
            task->setTaskGUUID(platform::TextUtils::newGUID());
            writeOlderTaskFile(*task, port);
        } else {
            task->coverSaveToFile();
        }
        planted.push_back(task);
    }
    // With the queue order the application keeps beside them (an older
    // release wrote none).
    if (!older && count > 0) TaskQueueOrder::write(planted);
    // Saved long ago, as far as the run is concerned: nothing of the planting
    // is left for the run's first flush to write out.
    ::sync();
    return root;
}

std::string quillmereBinary() {
    if (const char* named = std::getenv("QUILLMERE_BINARY")) return named;
    std::error_code error;
    auto self = std::filesystem::read_symlink("/proc/self/exe", error);
    return (self.parent_path().parent_path() / "app" / "quillmere").string();
}

struct RunFigures {
    double startSeconds = -1;
    double firstScreenSeconds = -1;
    // Whether the first screen counted the waiting tasks.
    bool firstScreenCounted = false;
    // Until a screen showed the whole saved queue listed (the first screen,
    // when it was read before it).
    double queueListedSeconds = -1;
    double settledSeconds = -1;
    double exitSeconds = -1;
    long peakKiB = -1;
};

// Runs quillmere on the container: waits for its greeting and its first
// screen (with settle, then for a screen reading "No transfers"), ends its
// input, waits for its exit.
RunFigures runExecutable(const std::string& root, bool settle = false) {
    RunFigures figures;
    int input[2], output[2];
    if (::pipe(input) != 0 || ::pipe(output) != 0) return figures;
    const std::string binary = quillmereBinary();
    const auto began = Clock::now();
    pid_t child = ::fork();
    if (child == 0) {
        ::dup2(input[0], 0);
        ::dup2(output[1], 1);
        ::close(input[1]);
        ::close(output[0]);
        ::execl(binary.c_str(), binary.c_str(), "--container", root.c_str(), static_cast<char*>(nullptr));
        ::_exit(127);
    }
    ::close(input[0]);
    ::close(output[1]);
    // The greeting ends with the first newline.
    char byte = 0;
    while (::read(output[0], &byte, 1) == 1) {
        if (byte == '\n') {
            figures.startSeconds = secondsSince(began);
            break;
        }
    }
    // The first screen ends with its line "---".
    std::string seen;
    while (::read(output[0], &byte, 1) == 1) {
        seen += byte;
        if (seen.find("--- screen ---") != std::string::npos && seen.size() >= 5 &&
            seen.compare(seen.size() - 5, 5, "\n---\n") == 0) {
            figures.firstScreenSeconds = secondsSince(began);
            break;
        }
    }
    // The saved queue may still be read after the first screen: the screens
    // say so until it is listed whole.
    while (seen.find("Reading saved transfers") != std::string::npos) {
        seen.clear();
        while (::read(output[0], &byte, 1) == 1) {
            seen += byte;
            if (seen.size() >= 5 && seen.compare(seen.size() - 5, 5, "\n---\n") == 0) break;
        }
        if (seen.empty() || seen.back() != '\n') break;
    }
    figures.queueListedSeconds = secondsSince(began);
    figures.firstScreenCounted = seen.find("transfers running\n") != std::string::npos;
    seen.clear();
    while (settle && ::read(output[0], &byte, 1) == 1) {
        seen += byte;
        if (byte == '\n' && seen.size() >= 20 && seen.compare(seen.size() - 20, 20, "label: No transfers\n") == 0) {
            figures.settledSeconds = secondsSince(began);
            break;
        }
        if (byte == '\n') seen.clear();
    }
    const auto ending = Clock::now();
    ::close(input[1]);
    char drain[4096];
    while (::read(output[0], drain, sizeof drain) > 0) {
    }
    int status = 0;
    rusage usage{};
    ::wait4(child, &status, 0, &usage);
    figures.exitSeconds = secondsSince(ending);
    ::close(output[0]);
    if (WIFEXITED(status) && WEXITSTATUS(status) == 0) figures.peakKiB = usage.ru_maxrss;
    return figures;
}

// Start and exit as `Run` (range 1) says. The peer figures are an empty
// container's.
void BM_StartAndExit(benchmark::State& state) {
    const int count = static_cast<int>(state.range(0));
    const auto run = static_cast<Run>(state.range(1));
    const bool settle = run == Run::exitSettled || run == Run::olderFilesSettled;
    const std::string emptyRoot = plantContainer(0);
    const RunFigures empty = runExecutable(emptyRoot);
    quilltest::removeTree(emptyRoot);
    for (auto _ : state) {
        state.PauseTiming();
        const std::string root = plantContainer(count, run == Run::allStopped, run == Run::olderFilesSettled);
        state.ResumeTiming();
        const RunFigures figures = runExecutable(root, settle);
        state.PauseTiming();
        if (figures.peakKiB < 0 || figures.startSeconds < 0 || (settle && figures.settledSeconds < 0))
            state.SkipWithError("quillmere did not run cleanly");
        state.counters["start_s"] = figures.startSeconds;
        state.counters["first_screen_s"] = figures.firstScreenSeconds;
        state.counters["queue_listed_s"] = figures.queueListedSeconds;
        state.counters["peer_first_screen_s"] = empty.firstScreenSeconds;
        if (run != Run::allStopped) state.counters["first_screen_counted"] = figures.firstScreenCounted ? 1 : 0;
        if (settle) state.counters["settled_s"] = figures.settledSeconds;
        state.counters["exit_s"] = figures.exitSeconds;
        state.counters["peer_exit_s"] = empty.exitSeconds;
        state.counters["peak_KiB"] = static_cast<double>(figures.peakKiB);
        state.counters["KiB_per_task"] =
            static_cast<double>(figures.peakKiB - empty.peakKiB) / static_cast<double>(count);
        quilltest::removeTree(root);
        state.ResumeTiming();
    }
}

void BM_Save(benchmark::State& state) {
    const int count = static_cast<int>(state.range(0));
    for (auto _ : state) {
        state.PauseTiming();
        const std::string root = plantContainer(count);
        auto owner = std::make_unique<platform::InstanceOwner>();
        platform::Container::setRoot(root);
        registerClasses();
        auto centre = CTaskCenter::sharedTaskCenter();
        // No connector is installed here: the waiting tasks fail at once when
        // the scheduling pass starts them, which saves them then.
        centre->loadTaskArrayFromCfgFiles();
        // Those failures are the last changes: saved once, the tasks stand still.
        centre->saveTaskArrayToCfgFile();
        state.ResumeTiming();
        auto began = Clock::now();
        centre->saveTaskArrayToCfgFile();
        state.counters["unchanged_s"] = secondsSince(began);
        for (const auto* list : {&centre->uploadArray(), &centre->downloadArray()})
            for (const auto& task : *list) task->setTaskProgress(0.5);
        began = Clock::now();
        centre->saveTaskArrayToCfgFile();
        state.counters["all_changed_s"] = secondsSince(began);
        state.PauseTiming();
        owner.reset();
        quilltest::removeTree(root);
        state.ResumeTiming();
    }
}

// With QUILL_BENCH_PLANT=N in the environment the benchmark only plants a
// container of N tasks (with QUILL_BENCH_PLANT_OLDER=1 too, in files of the
// older form), prints its path and ends: for profiling the executable by
// hand (perf record -g quillmere --container PATH).
const bool plantOnly = [] {
    const char* count = std::getenv("QUILL_BENCH_PLANT");
    if (!count) return false;
    const char* older = std::getenv("QUILL_BENCH_PLANT_OLDER");
    std::printf("%s\n", plantContainer(std::atoi(count), false, older && *older == '1').c_str());
    std::exit(0);
    return true;
}();

}  // namespace

// Run: 0 exit right after the first screen, 1 every task stopped, 2 exit
// once the queue settled, 3 the same with task files of the older form.
BENCHMARK(BM_StartAndExit)
    ->ArgNames({"tasks", "run"})
    ->Args({1000, 0})
    ->Args({10000, 0})
    ->Args({1000, 1})
    ->Args({10000, 1})
    ->Args({100000, 1})
    ->Args({10000, 2})
    ->Args({10000, 3})
    ->Iterations(1)
    ->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Save)->Arg(1000)->Arg(10000)->Iterations(1)->Unit(benchmark::kMillisecond);
