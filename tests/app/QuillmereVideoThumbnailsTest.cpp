// Console sessions of the real executable whose Files list holds videos made
// to cost their thumbnails: each frame one picture of a hundred million
// pixels, the frames too close together for the time a thumbnail is taken
// at ever to come. The session keeps watch on the application's peak memory
// and its process tree's, and on its processor time once the list is left.
#include "HostileConsoleTest.h"
#include "ImageFixtures.h"
#include "OnePictureMovie.h"

#include <gtest/gtest.h>

#include <unistd.h>

#include <chrono>
#include <cstdint>
#include <sstream>
#include <string>

namespace {

using quilltest::ConsoleSession;
namespace images = quilltest::images;

class QuillmereVideoThumbnails : public quilltest::HostileConsoleTest {
protected:
    // The processor time the process has used so far, all its threads.
    static std::chrono::milliseconds processorTime(pid_t pid) {
        const std::string stat = quilltest::readProcFile("/proc/" + std::to_string(pid) + "/stat");
        const size_t close = stat.rfind(')');
        if (close == std::string::npos) return {};
        // After the name: the state, then ten fields, then user and system time.
        std::istringstream fields(stat.substr(close + 2));
        std::string field;
        for (int i = 0; i < 11; ++i) fields >> field;
        uint64_t user = 0, system = 0;
        fields >> user >> system;
        return std::chrono::milliseconds((user + system) * 1000 / uint64_t(sysconf(_SC_CLK_TCK)));
    }
    // Waits until the application's processor time stops growing: two looks
    // half a second apart (the session's own wait between them) in which it
    // used less than a tenth of the time that passed. A decode takes a whole
    // processor while it runs.
    bool processorTimeSettles(ConsoleSession& session) {
        auto used = processorTime(session.pid());
        auto at = Clock::now();
        for (const auto start = at; Clock::now() - start < std::chrono::seconds(90);) {
            session.send("wait 0.5");
            if (!session.waitFor("--- screen ---")) return false;
            const auto nowUsed = processorTime(session.pid());
            const auto now = Clock::now();
            if ((nowUsed - used) * 10 < now - at) return true;
            used = nowUsed;
            at = now;
        }
        return false;
    }
};

// Four such movies of 1.5 MB: Files makes their thumbnails within the memory
// bound and is done with them in moments (the frames decode reduced, and a
// thumbnail stops a few frames past its key frame); the list opened again
// and left at once stops its decoding with it.
TEST_F(QuillmereVideoThumbnails, FourMoviesOfOneHugePictureStayWithinTheBoundAndTheirDecodingEndsWithTheList) {
    const auto movie = images::onePictureMovie();
    for (int n = 1; n <= 4; ++n) images::writeFile(documents() + "/clip" + std::to_string(n) + ".mov", movie);

    ConsoleSession session(containerRoot());
    ASSERT_TRUE(session.started());
    TreeWatch tree(session.pid());
    ASSERT_TRUE(session.waitFor("row 3: Files"));
    ASSERT_TRUE(session.step("tap Files", ": clip1.mov | ")) << session.output();
    EXPECT_TRUE(processorTimeSettles(session)) << "the thumbnails are still being decoded";
    ASSERT_TRUE(session.step("back", "row 3: Files")) << session.output();
    ASSERT_TRUE(session.step("tap Files", ": clip1.mov | ")) << session.output();
    ASSERT_TRUE(session.step("back", "row 3: Files")) << session.output();
    EXPECT_TRUE(processorTimeSettles(session)) << "the decoding goes on after the list was left";

    const uint64_t peak = session.peakMemoryBytes();
    const uint64_t treePeak = tree.stopped();
    RecordProperty("tree_peak_mb", std::to_string(treePeak / (1024 * 1024)));
    EXPECT_LT(treePeak, kTreeLimit) << treePeak / (1024 * 1024) << " MB";
    finish(session);
    expectBounded(peak);
}

}  // namespace
