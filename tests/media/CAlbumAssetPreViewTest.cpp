// The album preview page (zoom limits, a video's still and play button, the
// loading veil, a page taken off the screen), the video control bar over the
// movie notifications, and the embedded player's order of set-up.
#include "media/CAlbumAssetPreView.h"

#include <gtest/gtest.h>

#include <cmath>
#include <stdexcept>

#include "MediaTestSupport.h"
#include "PhotoLibraryFixture.h"
#include "core/CFileObject.h"
#include "media/CAlbumAssetPlayerController.h"
#include "media/CAlbumPlayerControls.h"
#include "media/PhotoAssetReader.h"
#include "platform/services/Device.h"
#include "platform/services/WorkerThread.h"
#include "platform/ui/UITestSupport.h"

using namespace platform;
using namespace quilltest;

namespace {

// Counts what the page tells its delegate. It offers no control bar, so the page tests run without
// a player.
struct PageRecorder : CAlbumAssetPreviewDelegate {
    int loaded = 0;
    int playRequests = 0;
    int taps = 0;
    std::shared_ptr<CAlbumPlayerControls> CAlbumAssetPreviewVideoPlayControl(CAlbumAssetPreView&) override {
        return nullptr;
    }
    void CAlbumAssetPreviewWillPlayVideo(CAlbumAssetPreView&) override { ++playRequests; }
    void CAlbumAssetPreviewLoaded(CAlbumAssetPreView&) override { ++loaded; }
    void CAlbumAssetPreviewSingleTapped(CAlbumAssetPreView&) override { ++taps; }
};

// The photo library on the view layer's driven clock.
class AlbumViewFixture : public PhotoLibraryFixture {
protected:
    void SetUp() override {
        PhotoLibraryFixture::SetUp();
        prepareViewLayer(warnings);
    }
    void TearDown() override {
        // The thumbnail threads live as long as their pool.
        owner().end<CFileObject::ThumbnailPool>();
        // The pool has to end first: its threads would otherwise still be alive and the wait for
        // the workers could not finish. The view layer is cleared before the library's own
        // tear-down.
        settle();
        clearViewLayer();
        PhotoLibraryFixture::TearDown();
    }
    static void settle() { settleWorkers(); }
    std::shared_ptr<CAlbumAssetItem> item(const std::string& path) {
        auto made = std::make_shared<CAlbumAssetItem>();
        made->setLibAsset(PhotoAssetReader::readAsset(path, TextUtils::lastPathComponent(path)));
        EXPECT_TRUE(made->libAsset()) << path;
        made->setIsVideo(made->libAsset() && made->libAsset()->mediaType() == PHAsset::PHAssetMediaTypeVideo);
        return made;
    }
    std::string putVideo(const std::string& name, int seconds = 2) {
        FileManager::createDirectory(library());
        images::writeVideo(inLibrary(name), seconds, 64, 48);
        return inLibrary(name);
    }
    std::vector<std::string> warnings;
};

class CAlbumAssetPreViewTest : public AlbumViewFixture {
protected:
    // A page of the size in a plain superview, showing the item once loaded.
    std::shared_ptr<CAlbumAssetPreView> show(const std::shared_ptr<CAlbumAssetItem>& shown, Size size) {
        // The superview is kept in a member so that it outlives this call along with the page. It
        // is at least 1x1 even for a page of size zero, so only the page itself is empty.
        area = std::make_shared<UIView>(Rect(0, 0, std::max(size.width, 1.0), std::max(size.height, 1.0)));
        auto page = CAlbumAssetPreView::initWithFrame(Rect(Point{}, size));
        // Set before displayAsset, so that the loaded report cannot be missed.
        page->setGDelegate(recorder);
        area->addSubview(page);
        page->displayAsset(shown);
        EXPECT_TRUE(runUntil([&] { return recorder->loaded > 0; }));
        return page;
    }
    // Counts by tag among the subviews, which reveals a second button that videoPlayBtn() alone
    // would not show.
    static int playButtons(const CAlbumAssetPreView& page) {
        int n = 0;
        for (const auto& v : page.subviews()) n += v->tag() == CAlbumAssetPreView::kPlayButtonTag ? 1 : 0;
        return n;
    }
    std::shared_ptr<PageRecorder> recorder = std::make_shared<PageRecorder>();
    std::shared_ptr<UIView> area;
};

TEST_F(CAlbumAssetPreViewTest, APictureFitsThePageWithinTheZoomLimitsAndIsCentred) {
    struct Case {
        const char* name;
        double screenScale;
        Size page;
        int width, height;  // of the picture; 0: a damaged file
        double minimum, maximum;
        Rect shown;  // the picture's frame at the minimum zoom
    };
    // The fitting zoom is the smaller ratio of page to picture, here capped at 2.5 on a 2x screen
    // and 5/3 on a 3x one. A 40x30 picture on 300x400 would fit at min(7.5, 13.3) = 7.5, so 2.5
    // holds: 100x75, at x (300 - 100) / 2 = 100 and y (400 - 75) / 2 = 162.5. A 600x400 picture
    // takes min(0.5, 1) = 0.5. A page without size, and the error picture, which has no size here,
    // stay at 1.
    const Case cases[] = {
        {"small picture, 2x screen: enlarged at most to 2.5", 2.0, {300, 400}, 40, 30, 2.5, 2.5, Rect(100, 162.5, 100, 75)},
        {"small picture, 3x screen", 3.0, {300, 400}, 40, 30, 5.0 / 3.0, 5.0 / 3.0,
         Rect(150 - 100.0 / 3.0, 200 - 25, 200.0 / 3.0, 50)},
        {"large picture fitted to the width", 2.0, {300, 400}, 600, 400, 0.5, 2.5, Rect(0, 100, 300, 200)},
        {"a page of no size yet", 2.0, {0, 0}, 600, 400, 1.0, 1.0, Rect(0, 0, 600, 400)},
        {"the error picture of a damaged file", 2.0, {300, 400}, 0, 0, 1.0, 1.0, Rect(150, 200, 0, 0)},
    };
    int n = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Device::currentDevice().setScreenScale(c.screenScale);
        // show() waits for a count above zero, so a count left from the case before would end the
        // wait too early.
        recorder->loaded = 0;
        const std::string name = "p" + std::to_string(n++) + (c.width ? ".png" : ".jpg");
        auto shown = item(c.width ? putPicture(name, images::kRed, c.width, c.height) : putCorruptJpeg(name));
        auto page = show(shown, c.page);
        EXPECT_FALSE(page->isLoading());
        EXPECT_FALSE(page->loadingView());
        ASSERT_TRUE(page->generalImageView());
        EXPECT_NEAR(page->minimumZoomScale(), c.minimum, 1e-9);
        EXPECT_NEAR(page->maximumZoomScale(), c.maximum, 1e-9);
        EXPECT_NEAR(page->zoomScale(), c.minimum, 1e-9);
        const Rect f = page->assetPreviewImgFrame();
        EXPECT_NEAR(f.x(), c.shown.x(), 1e-6);
        EXPECT_NEAR(f.y(), c.shown.y(), 1e-6);
        EXPECT_NEAR(f.width(), c.shown.width(), 1e-6);
        EXPECT_NEAR(f.height(), c.shown.height(), 1e-6);
        if (!c.width) {
            EXPECT_EQ(page->generalImageView()->image()->name(), "image_error.png");
        }
    }
}

TEST_F(CAlbumAssetPreViewTest, APageLaidOutAtWidthZeroFitsItsPictureOnceItHasAFrame) {
    Device::currentDevice().setScreenScale(2.0);
    auto page = show(item(putPicture("wide.png", images::kBlue, 600, 400)), {0, 0});
    // The layout at width zero left both limits at 1. The new frame has them worked out again:
    // min(300 / 600, 400 / 400) = 0.5, so the picture is 300x200 and starts at y (400 - 200) / 2 =
    // 100.
    page->setFrame(Rect(0, 0, 300, 400));
    EXPECT_NEAR(page->minimumZoomScale(), 0.5, 1e-9);
    EXPECT_NEAR(page->zoomScale(), 0.5, 1e-9);
    EXPECT_EQ(page->assetPreviewImgFrame(), Rect(0, 100, 300, 200));
}

TEST_F(CAlbumAssetPreViewTest, AZoomedPictureReturnsToItsFittingZoomWhenThePageTurns) {
    Device::currentDevice().setScreenScale(2.0);
    auto page = show(item(putPicture("wide.png", images::kBlue, 600, 400)), {300, 400});
    // Moves the zoom and the offset away from their resting values, so that anything kept over the
    // turn would show in the checks below.
    page->setZoomScale(2.0);
    page->setContentOffset(Point{500, 300});
    page->setFrame(Rect(0, 0, 400, 300));
    // The turned page gives min(400 / 600, 300 / 400) = 2/3: the picture is 400 wide and about
    // 266.7 high, so it lies about 16.7 from the top.
    EXPECT_NEAR(page->minimumZoomScale(), 400.0 / 600.0, 1e-9);
    EXPECT_NEAR(page->zoomScale(), page->minimumZoomScale(), 1e-9);
    const Rect f = page->assetPreviewImgFrame();
    EXPECT_NEAR(f.width(), 400, 1e-6);
    EXPECT_NEAR(f.y(), (300 - f.height()) / 2.0, 1e-6);
    // Re-framed at the same size (every layout of the pager does it), the
    // user's zoom stays.
    page->setZoomScale(1.5);
    // Only the origin changes. 1.5 lies within the zoom limits, so a return to 2/3 would mean that
    // a mere move was treated as a resize.
    page->setFrame(Rect(50, 0, 400, 300));
    EXPECT_NEAR(page->zoomScale(), 1.5, 1e-9);
}

TEST_F(CAlbumAssetPreViewTest, AVideoFillsThePageDoesNotZoomAndKeepsItsPlayButtonCentred) {
    Device::currentDevice().setScreenScale(2.0);
    auto page = show(item(putVideo("clip.mp4")), {300, 400});
    // The still takes the whole page although the clip's frames are 64x48, and equal limits of 1
    // keep it from zooming.
    EXPECT_EQ(page->assetPreviewImgFrame(), Rect(0, 0, 300, 400));
    EXPECT_EQ(page->minimumZoomScale(), 1.0);
    EXPECT_EQ(page->maximumZoomScale(), 1.0);
    EXPECT_EQ(page->zoomScale(), 1.0);
    EXPECT_FALSE(page->bouncesZoom());
    EXPECT_TRUE(page->isDirectionalLockEnabled());
    ASSERT_EQ(playButtons(*page), 1);
    auto button = page->videoPlayBtn();
    EXPECT_EQ(button->frame().size, (Size{59, 59}));
    EXPECT_EQ(button->center(), (Point{150, 200}));
    EXPECT_EQ(button->currentImage()->name(), "album_detail_video_play_icon");
    // The frame changes (rotation): the button follows the middle.
    page->setFrame(Rect(0, 0, 500, 260));
    EXPECT_EQ(button->center(), (Point{250, 130}));
    EXPECT_EQ(page->assetPreviewImgFrame().x(), 100);  // the still keeps its size, centred
    // The tap only sends a request to the delegate. The recorder plays nothing, so the test itself
    // tells the page below that playing has begun and stopped.
    ASSERT_TRUE(button->tap());
    EXPECT_EQ(recorder->playRequests, 1);
    // Playing takes the button away; stopping shows it once, however often.
    page->videoPlayed();
    EXPECT_EQ(playButtons(*page), 0);
    page->videoStopped();
    page->videoStopped();
    EXPECT_EQ(playButtons(*page), 1);
    EXPECT_EQ(page->subviews().back(), button);
}

TEST_F(CAlbumAssetPreViewTest, APageMadeAgainForAnItemItLeftShowsTheVeilAndLoadsAgain) {
    auto shown = item(putPicture("a.png", images::kRed, 80, 60));
    auto page = CAlbumAssetPreView::initWithFrame(Rect(0, 0, 300, 400));
    area = std::make_shared<UIView>(Rect(0, 0, 300, 400));
    area->addSubview(page);
    page->setGDelegate(recorder);
    page->displayAsset(shown);
    // The veil: grey at 0.9 over the page, a grey spinner at its centre.
    ASSERT_TRUE(page->isLoading());
    EXPECT_EQ(page->loadingView()->backgroundColor(), Color::white(0.5, 0.9));
    EXPECT_EQ(page->loadIndicator()->activityIndicatorViewStyle(), UIActivityIndicatorViewStyle::Gray);
    EXPECT_TRUE(page->loadIndicator()->isAnimating());
    // The spinner is centred during layout, so a layout is forced before its place is read; a
    // 300x400 page puts it at 150, 200.
    page->layoutIfNeeded();
    EXPECT_EQ(page->loadIndicator()->center(), (Point{150, 200}));
    ASSERT_TRUE(runUntil([&] { return recorder->loaded == 1; }));
    // Leaving its superview makes the page drop its image view and the item's loaded picture, so
    // the next page for this item cannot use a ready picture and has to load.
    page->removeFromSuperview();
    EXPECT_FALSE(shown->assetImage());
    EXPECT_FALSE(page->generalImageView());
    auto again = CAlbumAssetPreView::initWithFrame(Rect(0, 0, 300, 400));
    area->addSubview(again);
    again->setGDelegate(recorder);
    again->displayAsset(shown);
    EXPECT_TRUE(again->isLoading());
    ASSERT_TRUE(runUntil([&] { return recorder->loaded == 2; }));
    EXPECT_FALSE(again->isLoading());
    ASSERT_TRUE(again->generalImageView());
    // The page that left, dropped now, leaves the showing page's item alone.
    page.reset();
    EXPECT_TRUE(shown->assetImage());
    // The new page has taken over as the item's delegate; if the old page's end cleared it, a
    // later load would have nobody to report to.
    EXPECT_EQ(shown->finishDelegate(), again);
}

// Keeps one list instead of counts, because the tests check the order in which the different
// reports come.
struct BarRecorder : CAlbumPlayerControlsDelegate {
    std::vector<std::string> reports;
    void CAlbumPlayerControlsStartedPlay(CAlbumPlayerControls&) override { reports.push_back("started"); }
    void CAlbumPlayerControlsPausedPlay(CAlbumPlayerControls&) override { reports.push_back("paused"); }
    void CAlbumPlayerControlsStoppedPlay(CAlbumPlayerControls&) override { reports.push_back("stopped"); }
    void CAlbumPlayerControlsSharedBtnClicked(CAlbumPlayerControls&) override { reports.push_back("share"); }
};

class CAlbumPlayerControlsTest : public AlbumViewFixture {
protected:
    void SetUp() override {
        AlbumViewFixture::SetUp();
        bar = CAlbumPlayerControls::initWithFrame(Rect(0, 0, 320, 50));
        bar->setDelegate(recorder);
    }
    // Hands out the reports and empties the list in one go, so each call gives just those since
    // the last one.
    std::vector<std::string> heard() { return std::exchange(recorder->reports, {}); }
    std::shared_ptr<BarRecorder> recorder = std::make_shared<BarRecorder>();
    std::shared_ptr<CAlbumPlayerControls> bar;
};

TEST_F(CAlbumPlayerControlsTest, TheBarFollowsItsOwnPlayerThroughTheFourNotifications) {
    auto player = CAlbumAssetPlayerController::initWithFrame(Rect(0, 0, 320, 200));
    // The controls go in before the URL, because the player throws when it gets a URL first.
    // setPlayer then tells the bar whose state to read.
    player->setControls(bar);
    player->setContentURL(putVideo("clip.mp4", 2));
    bar->setPlayer(player);
    auto other = MPMoviePlayerController::initWithContentURL(putVideo("other.mp4", 1));
    // The steps run in order on one player, each from the state the one before left, so they
    // cannot be reordered or run alone.
    struct Step {
        const char* name;
        std::function<void()> act;
        std::vector<std::string> reports;
        int32_t state;
        bool selected;  // the play/pause button shows "play"
        bool refreshing;
    };
    // State 2 goes with playing; 0 covers both a pause and the end. The clip lasts 2 s: the second
    // step brings it to 1.0 s, where it is paused, and the last step plays on for 3 s of the
    // clock, well past the end.
    const std::vector<Step> steps{
        {"loaded and playing", [&] { player->play(); settle(); }, {"started"}, 2, false, true},
        {"the slider follows every 0.5 s", [&] { RunLoop::main().advanceBy(1.0); }, {}, 2, false, true},
        {"paused", [&] { player->pause(); }, {"paused"}, 0, true, false},
        {"another player's changes read this one's state",
         [&] {
             // The bar hears other players' notifications too but reads the state of its own: the
             // other's start and its stop are both reported as "paused".
             other->play();
             settle();
             other->stop();
         },
         {"paused", "paused"}, 0, true, false},
        {"played to its end", [&] { player->play(); RunLoop::main().advanceBy(3.0); }, {"started", "stopped"}, 0, true,
         false},
    };
    for (const auto& s : steps) {
        SCOPED_TRACE(s.name);
        s.act();
        EXPECT_EQ(heard(), s.reports);
        EXPECT_EQ(bar->state(), s.state);
        EXPECT_EQ(bar->playPauseButton()->isSelected(), s.selected);
        EXPECT_EQ(bar->isRefreshing(), s.refreshing);
        // The step is found by its name, so this text has to match the one in the table or the
        // slider goes unchecked.
        if (std::string(s.name) == "the slider follows every 0.5 s") {
            EXPECT_NEAR(bar->durationSlider()->value(), 1.0, 1e-3);
            EXPECT_NEAR(bar->durationSlider()->maximumValue(), player->duration(), 1e-3);
        }
    }
    // At the end the position and the slider are back at the start.
    EXPECT_EQ(player->currentPlaybackTime(), 0.0);
    EXPECT_EQ(bar->durationSlider()->value(), 0.0f);
}

TEST_F(CAlbumPlayerControlsTest, WithoutAPlayerEveryChangeReadsStoppedAndTheButtonsDoNothing) {
    auto other = MPMoviePlayerController::initWithContentURL(putVideo("other.mp4", 1));
    other->play();
    settle();
    // Duration, load state and playing: the bar reads state 0 each time.
    EXPECT_EQ(heard(), (std::vector<std::string>{"stopped"}));
    EXPECT_EQ(bar->state(), 0);
    EXPECT_TRUE(bar->playPauseButton()->isSelected());
    EXPECT_EQ(bar->durationSlider()->maximumValue(), 1.0f);  // the slider's own range stays
    // The controls accept the touch, so these return true; without a player the button and the
    // slider report nothing, and only the share button is heard.
    EXPECT_TRUE(bar->playPauseButton()->tap());
    EXPECT_TRUE(bar->durationSlider()->slideTo(0.5f));
    EXPECT_TRUE(bar->shareBtn()->tap());
    EXPECT_EQ(heard(), (std::vector<std::string>{"share"}));
    // Laid out: play/pause at the left, share at the right, the slider between.
    bar->setFrame(Rect(0, 0, 400, 44));
    bar->layoutIfNeeded();
    EXPECT_EQ(bar->playPauseButton()->frame(), Rect(0, 0, 50, 44));
    EXPECT_EQ(bar->shareBtn()->frame(), Rect(350, 0, 50, 44));
    // The slider starts 5 past the 50 wide button and runs up to the share button: 350 - 55 = 295.
    EXPECT_EQ(bar->durationSlider()->frame().x(), 55);
    EXPECT_EQ(bar->durationSlider()->frame().width(), 295);
    other->stop();
}

TEST_F(CAlbumPlayerControlsTest, TheButtonsAndSliderDriveThePlayer) {
    auto player = CAlbumAssetPlayerController::initWithFrame(Rect(0, 0, 320, 200));
    player->setControls(bar);
    player->setContentURL(putVideo("clip.mp4", 2));
    bar->setPlayer(player);
    ASSERT_TRUE(bar->playPauseButton()->tap());
    settle();
    EXPECT_EQ(player->playbackState(), MPMoviePlaybackState::Playing);
    ASSERT_TRUE(bar->playPauseButton()->tap());
    EXPECT_EQ(player->playbackState(), MPMoviePlaybackState::Paused);
    // Sliding pauses, moves and plays on.
    ASSERT_TRUE(bar->durationSlider()->slideTo(1.25f));
    EXPECT_NEAR(player->currentPlaybackTime(), 1.25, 1e-6);
    EXPECT_EQ(player->playbackState(), MPMoviePlaybackState::Playing);
    ASSERT_TRUE(bar->shareBtn()->tap());
    EXPECT_EQ(player->playbackState(), MPMoviePlaybackState::Paused);
    // The first two reports come from the two taps. The slide finds the player already paused, so
    // its own pause adds nothing, and playing on gives the second "started". The share button
    // pauses the player before it reports itself.
    EXPECT_EQ(heard(), (std::vector<std::string>{"started", "paused", "started", "paused", "share"}));
}

TEST_F(AlbumViewFixture, TheEmbeddedPlayerTakesItsURLOnlyAfterItsControls) {
    auto player = CAlbumAssetPlayerController::initWithFrame(Rect(0, 0, 320, 200));
    EXPECT_EQ(player->controlStyle(), MPMovieControlStyle::None);
    EXPECT_EQ(player->view()->frame(), Rect(0, 0, 320, 200));
    try {
        // The clip is written while the argument is evaluated, before the call throws, so the
        // accepted call further down can use the same path without writing it again.
        player->setContentURL(putVideo("clip.mp4"));
        ADD_FAILURE() << "a URL before the controls was taken";
    } catch (const std::logic_error& e) {
        EXPECT_STREQ(e.what(), "CAlbumAssetPlayerController Exception: Set contentURL after setting controls.");
    }
    EXPECT_FALSE(player->contentURL());
    auto bar = CAlbumPlayerControls::initWithFrame(Rect(0, 0, 320, 50));
    player->setControls(bar);
    player->setContentURL(inLibrary("clip.mp4"));
    EXPECT_EQ(player->contentURL(), inLibrary("clip.mp4"));
    EXPECT_EQ(player->playControls(), bar);
}

}  // namespace
