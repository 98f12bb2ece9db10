// The older movie player over the player without sound: its four
// notifications in the order a control bar hears them, on the driven clock.
#include "platform/ui/MPMoviePlayerController.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <thread>

#include "ImageFixtures.h"
#include "UITestSupport.h"
#include "platform/services/NotificationCenter.h"
#include "platform/services/WorkerThread.h"

using namespace platform;

namespace {

class MPMoviePlayerControllerTest : public quilltest::UITest {
protected:
    void SetUp() override {
        UITest::SetUp();
        token = std::make_shared<int>(0);
        for (const char* name :
             {MPMoviePlayerController::kPlaybackStateDidChangeNotification,
              MPMoviePlayerController::kPlaybackDidFinishNotification,
              MPMoviePlayerController::kDurationAvailableNotification,
              MPMoviePlayerController::kLoadStateDidChangeNotification}) {
            NotificationCenter::defaultCenter().addObserver(token, name, [this](const Notification& n) { note(n); });
        }
    }
    void TearDown() override {
        settle();
        UITest::TearDown();
    }
    std::string video(const std::string& name, int seconds = 2) {
        const std::string path = containerRoot() + "/" + name;
        quilltest::images::writeVideo(path, seconds, 32, 24);
        return path;
    }
    // Lets the asset loads on workers finish and runs what they posted,
    // without moving the driven clock.
    void settle() {
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
        auto& loop = RunLoop::main();
        while (std::chrono::steady_clock::now() < deadline) {
            loop.runUntilIdle();
            if (WorkerThread::liveCount() == 0 && loop.pendingTaskCount() == 0) return;
            std::this_thread::yield();
        }
        ADD_FAILURE() << "loads did not finish";
    }
    // What was posted since the last call, one word each.
    std::vector<std::string> heard() { return std::exchange(log, {}); }
    void note(const Notification& n) {
        auto movie = std::static_pointer_cast<MPMoviePlayerController>(n.object);
        ASSERT_TRUE(movie);
        if (n.name == MPMoviePlayerController::kPlaybackStateDidChangeNotification) {
            log.push_back("state " + std::to_string(static_cast<int>(movie->playbackState())));
        } else if (n.name == MPMoviePlayerController::kPlaybackDidFinishNotification) {
            auto reason = std::any_cast<int64_t>(n.userInfo.at(MPMoviePlayerController::kFinishReasonKey));
            log.push_back("finished " + std::to_string(reason) + (n.userInfo.count("error") ? " error" : ""));
        } else if (n.name == MPMoviePlayerController::kDurationAvailableNotification) {
            log.push_back("duration " + std::to_string(std::lround(movie->duration())));
        } else {
            log.push_back("load " + std::to_string(movie->loadState()));
        }
    }

    std::shared_ptr<int> token;
    std::vector<std::string> log;
};

using Heard = std::vector<std::string>;

TEST_F(MPMoviePlayerControllerTest, PlaysPausesEndsAndStopsWithItsNotifications) {
    auto movie = MPMoviePlayerController::initWithContentURL(video("clip.mp4"));
    EXPECT_EQ(movie->controlStyle(), MPMovieControlStyle::Embedded);
    EXPECT_EQ(movie->duration(), 0.0);
    movie->play();
    EXPECT_EQ(movie->playbackState(), MPMoviePlaybackState::Stopped);  // still loading
    settle();
    EXPECT_EQ(heard(), (Heard{"duration 2", "load 3", "state 1"}));
    RunLoop::main().advanceBy(0.5);
    EXPECT_NEAR(movie->currentPlaybackTime(), 0.5, 1e-6);
    movie->pause();
    RunLoop::main().advanceBy(1.0);
    EXPECT_NEAR(movie->currentPlaybackTime(), 0.5, 1e-6);
    movie->setCurrentPlaybackTime(1.5);
    movie->play();
    EXPECT_EQ(heard(), (Heard{"state 2", "state 1"}));
    RunLoop::main().advanceBy(1.0);
    EXPECT_EQ(heard(), (Heard{"state 0", "finished 0"}));
    EXPECT_EQ(movie->playbackState(), MPMoviePlaybackState::Stopped);
    // Played again from the start after its end; stop returns to the start.
    movie->play();
    RunLoop::main().advanceBy(0.25);
    EXPECT_NEAR(movie->currentPlaybackTime(), 0.25, 1e-6);
    movie->stop();
    EXPECT_EQ(movie->currentPlaybackTime(), 0.0);
    movie->pause();  // stopped: nothing to pause
    EXPECT_EQ(heard(), (Heard{"state 1", "state 0"}));
}

TEST_F(MPMoviePlayerControllerTest, AMovieThatCannotPlayFinishesWithAnErrorAndNoDuration) {
    const std::string broken = containerRoot() + "/broken.mp4";
    quilltest::images::writeFile(broken, {'n', 'o', ' ', 'm', 'o', 'v', 'i', 'e'});
    auto movie = MPMoviePlayerController::initWithContentURL(broken);
    movie->play();
    settle();
    EXPECT_EQ(heard(), (Heard{"finished 1 error"}));
    EXPECT_EQ(movie->loadState(), MPMovieLoadStateUnknown);
    EXPECT_EQ(movie->duration(), 0.0);
    EXPECT_EQ(movie->playbackState(), MPMoviePlaybackState::Stopped);
    // Without a URL nothing loads or plays.
    auto empty = std::make_shared<MPMoviePlayerController>();
    empty->play();
    settle();
    EXPECT_FALSE(empty->player());
    EXPECT_TRUE(heard().empty());
}

TEST_F(MPMoviePlayerControllerTest, ANewURLStopsTheOldMovieWhoseEndNeverReports) {
    auto movie = MPMoviePlayerController::initWithContentURL(video("first.mp4", 1));
    movie->play();
    settle();
    heard();
    auto oldPlayer = movie->player();
    movie->setContentURL(video("second.mp4", 2));
    EXPECT_EQ(heard(), (Heard{"state 0"}));
    EXPECT_FALSE(movie->player());
    EXPECT_EQ(movie->duration(), 0.0);
    EXPECT_EQ(oldPlayer->rate(), 0.0f);
    RunLoop::main().advanceBy(3.0);
    EXPECT_TRUE(heard().empty());
    movie->prepareToPlay();
    settle();
    EXPECT_EQ(heard(), (Heard{"duration 2", "load 3"}));
    EXPECT_EQ(movie->playbackState(), MPMoviePlaybackState::Stopped);
}

}  // namespace
