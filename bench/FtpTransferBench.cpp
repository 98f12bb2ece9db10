// Downloads and uploads one large file over loopback from a real vsftpd
// through the task centre and the FTP connector, and reports the rate and
// the peak memory of the run. Memory must not grow with the file's size, so
// the 16 MiB and 256 MiB runs should report about the same peak.
#include "support/TestContainer.h"
#include "support/VsftpdServer.h"

#include "core/CFileObject.h"
#include "core/Utils.h"
#include "platform/services/Container.h"
#include "platform/services/FileManager.h"
#include "platform/services/RunLoop.h"
#include "platform/services/TextUtils.h"
#include "transfer/CFTPHost.h"
#include "transfer/CFTPWrapper.h"
#include "transfer/CTaskCenter.h"
#include "transfer/CTaskObject.h"

#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdio>
#include <fstream>
#include <memory>
#include <string>

namespace {

// Peak resident memory (kB) since the last reset.
long peakKilobytes() {
    std::ifstream status("/proc/self/status");
    std::string line;
    while (std::getline(status, line))
        if (line.rfind("VmHWM:", 0) == 0) return std::stol(line.substr(6));
    return -1;
}

void resetPeak() {
    std::ofstream clear("/proc/self/clear_refs");
    clear << "5";
}

// Writes `size` bytes of a pattern in 1 MiB pieces, never holding the file.
bool writePatternFile(const std::string& path, size_t size) {
    FILE* f = std::fopen(path.c_str(), "wb");
    if (!f) return false;
    std::string block(1 << 20, '\0');
    for (size_t i = 0; i < block.size(); ++i) block[i] = static_cast<char>((i * 131) & 0xFF);
    for (size_t done = 0; done < size;) {
        const size_t n = std::min(block.size(), size - done);
        if (std::fwrite(block.data(), 1, n, f) != n) break;
        done += n;
    }
    return std::fclose(f) == 0;
}

// Runs one transfer through the task centre until its list is empty.
bool transfer(const std::shared_ptr<CFTPHost>& host, uint64_t direction, const std::string& name,
              const std::string& remoteFolder, const std::string& localFolder, size_t size) {
    auto centre = CTaskCenter::sharedTaskCenter();
    auto record = std::make_shared<CFileObject>();
    record->setStringFileName(name);
    record->setStringFilePath(direction == CTaskObject::kModeDownload ? remoteFolder : localFolder);
    record->setFileSize(static_cast<int64_t>(size));
    record->setFileFlag(CFileObject::kFlagFile);
    centre->addFileObjToFileQueue(record);
    centre->setupTaskMode(CTaskObject::kModeFTP | direction);
    centre->setupTaskHost(host);
    centre->setupTaskLocalPath(localFolder);
    centre->setupTaskRemotePath(remoteFolder);
    centre->dumpTaskObjects();
    const auto& list = direction == CTaskObject::kModeDownload ? centre->downloadArray() : centre->uploadArray();
    return platform::RunLoop::main().runUntil([&] { return list.empty(); }, 3600);
}

void BM_FtpTransfer(benchmark::State& state) {
    const size_t size = static_cast<size_t>(state.range(0)) << 20;
    const bool upload = state.range(1) != 0;
    const std::string root = quilltest::makeTempFolder("quill-bench");
    platform::Container::setRoot(root);
    platform::RunLoop::main().bindToCurrentThread();
    platform::RunLoop::main().reset();
    CTaskCenter::resetSharedTaskCenterForTests();
    CWrapperObject::installConnector(CTaskObject::kModeFTP, CFTPWrapper::shareFTPWrapper());
    Utils::setSwitchValueForKey(false, Utils::kSingleTransferKey);

    quilltest::VsftpdServer::Options options;
    options.homeFiles = {{"up/.keep", ""}};
    quilltest::VsftpdServer server(options);
    if (auto missing = server.missingPrerequisite()) {
        state.SkipWithError(missing->c_str());
        return;
    }
    if (!server.start()) {
        state.SkipWithError(server.error().c_str());
        return;
    }
    auto host = std::make_shared<CFTPHost>();
    host->setHostAddress(server.host());
    host->setHostPort(static_cast<uint64_t>(server.port()));
    host->setUserName(server.user());
    host->setUserPassword(server.password());

    const std::string local = platform::Container::documentsPath();
    const std::string name = "big.bin";
    if (upload) writePatternFile(platform::TextUtils::pathByAppendingComponent(local, name), size);
    else writePatternFile(server.homeFilePath(name), size);

    double seconds = 0;
    long peak = 0;
    for (auto _ : state) {
        resetPeak();
        const auto start = std::chrono::steady_clock::now();
        const bool done = upload ? transfer(host, CTaskObject::kModeUpload, name, "/up", local, size)
                                 : transfer(host, CTaskObject::kModeDownload, name, "/", local, size);
        seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        peak = peakKilobytes();
        if (!done) state.SkipWithError("the transfer did not end");
        // The next round writes the file again.
        platform::FileManager::removeItem(platform::TextUtils::pathByAppendingComponent(local, "big 2.bin"));
    }
    state.counters["MB/s"] = seconds > 0 ? static_cast<double>(size) / 1e6 / seconds : 0;
    state.counters["peak_MiB"] = static_cast<double>(peak) / 1024.0;
    server.stop();
    CTaskCenter::resetSharedTaskCenterForTests();
    quilltest::removeTree(root);
}

}  // namespace

// Arguments: size in MiB, 0 download / 1 upload. One round each: the client
// pauses 10 ms after every data chunk, so a 256 MiB download takes minutes.
BENCHMARK(BM_FtpTransfer)
    ->Args({16, 0})
    ->Args({256, 0})
    ->Args({16, 1})
    ->Args({256, 1})
    ->Iterations(1)
    ->Unit(benchmark::kSecond);
