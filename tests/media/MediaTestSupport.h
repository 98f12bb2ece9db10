#pragma once
// What the media tests share: a fresh container with the view layer on the
// driven clock, song and video files written through the libraries, and a
// wait for the asset loads that run on workers.
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>

#include "ImageFixtures.h"
#include "platform/services/Container.h"
#include "platform/services/RunLoop.h"
#include "platform/services/WorkerThread.h"
#include "platform/ui/UITestSupport.h"

namespace quilltest {

class MediaFixture : public UITest {
protected:
    void SetUp() override {
        UITest::SetUp();
        docs = platform::Container::documentsPath();
        std::filesystem::create_directories(docs);
    }
    void TearDown() override {
        // No asset load may outlive the test's main loop.
        platform::RunLoop::main().runUntil([] { return platform::WorkerThread::liveCount() == 0; }, 20.0);
        UITest::TearDown();
    }
    // Runs the main loop until the condition holds; asset loads finish on
    // their workers in real time, the driven clock jumps only to what falls
    // due meanwhile.
    bool waitFor(const std::function<bool()>& condition) {
        return platform::RunLoop::main().runUntil(condition, 20.0);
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
