#pragma once
// What the media tests share: a fresh container with the view layer on the
// driven clock, song and video files written through the libraries, and a
// wait for the asset loads that run on workers.
#include <algorithm>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <thread>

#include "ImageFixtures.h"
#include "core/CFileObject.h"
#include "platform/services/Container.h"
#include "platform/services/RunLoop.h"
#include "platform/services/WorkerPool.h"
#include "platform/services/WorkerThread.h"
#include "platform/ui/UITestSupport.h"

namespace quilltest {

// Lets the loads under way on workers finish and runs what they posted,
// without moving the driven clock (runUntil would jump it to whatever falls
// due while it waits for the workers).
inline void settleWorkers() {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    auto& loop = platform::RunLoop::main();
    while (std::chrono::steady_clock::now() < deadline) {
        loop.runUntilIdle();
        // Thumbnail threads stay for later jobs: idle, they count as done.
        const size_t idle = CFileObject::thumbnailPool().idleThreadCount();
        if (platform::WorkerThread::liveCount() == idle && loop.pendingTaskCount() == 0) return;
        std::this_thread::yield();
    }
    ADD_FAILURE() << "loads on workers did not finish";
}

class MediaFixture : public UITest {
protected:
    void SetUp() override {
        UITest::SetUp();
        docs = platform::Container::documentsPath();
        std::filesystem::create_directories(docs);
    }
    void TearDown() override {
        // No asset load may outlive the test's main loop; the thumbnail
        // threads end as at the application's end.
        CFileObject::thumbnailPool().stop();
        platform::RunLoop::main().runUntil([] { return platform::WorkerThread::liveCount() == 0; }, 20.0);
        UITest::TearDown();
    }
    // Runs the main loop until the condition holds; asset loads finish on
    // their workers in real time, the driven clock jumps only to what falls
    // due meanwhile.
    bool waitFor(const std::function<bool()>& condition) {
        return platform::RunLoop::main().runUntil(condition, 20.0);
    }
    // Lets the asset loads under way finish and runs what they posted,
    // without moving the driven clock (runUntil would jump it to whatever
    // falls due while it waits for the workers).
    void settleLoads() { settleWorkers(); }
    // Moves the clock in steps, letting loads finish between them.
    void run(double seconds, double step = 0.05) {
        settleLoads();
        for (double left = seconds; left > 1e-9; left -= step) {
            platform::RunLoop::main().advanceBy(std::min(step, left));
            settleLoads();
        }
    }
    std::string path(const std::string& name) const { return docs + "/" + name; }
    std::string song(const std::string& name, int seconds = 2, images::SongOptions options = {}) {
        images::writeSong(path(name), seconds, options);
        return path(name);
    }
    std::string text(const std::string& name, const std::string& bytes) {
        std::ofstream(path(name), std::ios::binary) << bytes;
        return path(name);
    }

    std::string docs;
};

}  // namespace quilltest
