// Console sessions of the real executable with pictures made to cost: an
// animated GIF of too many frames to hold, and pictures whose headers
// announce far more pixels than their few bytes suggest. Each is opened as a
// person would (Files, the viewer, the photo album) while the session keeps
// watch on the application's peak memory, how long the screen takes to
// answer, and how soon it ends after the input does.
#include "ImageFixtures.h"
#include "QuillmereChild.h"
#include "TestContainer.h"

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <string>

namespace {

using quilltest::ConsoleSession;
namespace images = quilltest::images;
using Clock = std::chrono::steady_clock;

constexpr uint64_t kPeakMemoryLimit = 600ull * 1024 * 1024;

class QuillmereHostilePictures : public quilltest::TestContainer {
protected:
    std::string documents() {
        const std::string docs = containerRoot() + "/Documents";
        std::filesystem::create_directories(docs);
        return docs;
    }
    static std::string lastScreen(const std::string& text) {
        const size_t at = text.rfind("--- screen ---");
        return at == std::string::npos ? std::string() : text.substr(at);
    }
    // Taps the Files row of the named file and waits for its viewer.
    static bool openFromFiles(ConsoleSession& session, const std::string& name) {
        if (!session.step("tap Files", ": " + name + " | ")) return false;
        const std::string list = lastScreen(session.sinceLastCommand());
        const size_t at = list.find(": " + name + " | ");
        const size_t row = list.rfind("row ", at);
        if (row == std::string::npos) return false;
        return session.step(list.substr(row, at - row), "title: " + name);
    }
    // Asks for the screen until it shows the text with nothing busy on it;
    // keeps the longest time the application took to answer.
    bool showsWithin(ConsoleSession& session, const std::string& text, std::chrono::seconds within = std::chrono::seconds(60)) {
        for (const auto start = Clock::now(); Clock::now() - start < within;) {
            const auto asked = Clock::now();
            session.send("show");
            if (!session.waitFor("--- screen ---")) return false;
            longestAnswer_ = std::max(longestAnswer_, Clock::now() - asked);
            if (session.waitFor(text, 100) && session.sinceLastCommand().find("busy") == std::string::npos)
                return true;
            session.send("wait 0.05");
            session.waitFor("--- screen ---", 500);
        }
        return false;
    }
    // Ends the input; expects a clean exit and keeps how long it took.
    void finish(ConsoleSession& session) {
        const auto ended = Clock::now();
        EXPECT_EQ(session.finish(), 0) << session.output();
        exitTime_ = Clock::now() - ended;
        EXPECT_EQ(session.output().find("! "), std::string::npos) << session.output();
    }
    // What a person must never meet: the application's memory past the
    // limit, its screen silent for seconds, its end waiting for a decode.
    // The bounds on time are wide for loaded and sanitizer builds; the
    // faults they catch took tens of seconds.
    void expectBounded(uint64_t peak) const {
        EXPECT_GT(peak, 0u);
        EXPECT_LT(peak, kPeakMemoryLimit) << peak / (1024 * 1024) << " MB";
        EXPECT_LT(longestAnswer_, std::chrono::seconds(5));
        EXPECT_LT(exitTime_, std::chrono::seconds(5));
    }

    Clock::duration longestAnswer_{};
    Clock::duration exitTime_{};
};

TEST_F(QuillmereHostilePictures, AGifOfTooManyFramesShowsItsFirstFrameStill) {
    // 783 frames of 640 x 421: together past what one picture may hold.
    std::vector<images::GifFrame> frames(783, images::GifFrame{0, 0, 640, 421, 1, 4});
    frames[0].colorIndex = 2;
    images::writeFile(documents() + "/long.gif", images::gifBytes(640, 421, frames));

    ConsoleSession session(containerRoot());
    ASSERT_TRUE(session.started());
    ASSERT_TRUE(session.waitFor("row 3: Files"));
    ASSERT_TRUE(openFromFiles(session, "long.gif")) << session.output();
    ASSERT_TRUE(showsWithin(session, "label: Picture 640 x 421")) << session.output();
    const uint64_t peak = session.peakMemoryBytes();
    finish(session);
    expectBounded(peak);
}

}  // namespace
