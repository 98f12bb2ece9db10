#pragma once
// What the export tests share: a receiver that records each delivered batch
// as it reads it during the call (as receivers must), and an export started
// from a background thread, as the screens start it, with the main loop
// running meanwhile (a batch that ends at once is delivered there while
// that thread waits).
#include <gtest/gtest.h>

#include <atomic>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "media/IMAssetExportCommunication.h"
#include "platform/services/RunLoop.h"

namespace quilltest {

struct DeliveredExport {
    std::optional<std::string> path;
    bool error = false;
    int32_t code = 0;
};

class ExportRecorder : public ExportCommunicationDelegate {
public:
    void ExportCommunicationExportedFiles(const std::vector<std::shared_ptr<ExportTask>>& tasks) override {
        EXPECT_TRUE(platform::RunLoop::isMainThread());
        std::vector<DeliveredExport> batch;
        for (const auto& t : tasks) batch.push_back({t->exportedPath(), t->isExportError(), t->errorCode()});
        batches.push_back(std::move(batch));
    }
    std::vector<std::vector<DeliveredExport>> batches;
};

// Starts the export on a thread of its own and runs the main loop until the
// start has returned.
inline void startExportInBackground(const std::vector<ExportObject>& items) {
    std::atomic<bool> started{false};
    std::thread starter([&] {
        IMAssetExportCommunication::sharedExportCommunication()->exportFilesWithAssetArr(items);
        started = true;
    });
    EXPECT_TRUE(platform::RunLoop::main().runUntil([&] { return started.load(); }, 60.0));
    starter.join();
}

// Exports and waits for the next delivery; its batch (empty when none came).
inline std::vector<DeliveredExport> exportAndWait(ExportRecorder& recorder, const std::vector<ExportObject>& items) {
    const size_t before = recorder.batches.size();
    startExportInBackground(items);
    EXPECT_TRUE(platform::RunLoop::main().runUntil([&] { return recorder.batches.size() > before; }, 30.0));
    if (recorder.batches.size() <= before) return {};
    return recorder.batches.back();
}

}  // namespace quilltest
