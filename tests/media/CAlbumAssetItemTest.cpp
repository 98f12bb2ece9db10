/*
 * Checks how an album item loads its picture, from the request to the call on its delegate, and
 * what a clean-up leaves behind. Items are read from real files in the fixture's photo library. A
 * counting image manager passes requests on to the real one and a counting delegate records the
 * calls, so the tests can compare the two numbers. Loading is asynchronous, so the main run loop
 * has to run before a result is read; an item with nothing left to do calls its delegate at once.
 */
#include <gtest/gtest.h>

#include "PhotoLibraryFixture.h"
#include "media/CAlbumAssetItem.h"
#include "media/PHImageManager.h"
#include "media/PhotoAssetReader.h"

using namespace quilltest;
using platform::RunLoop;

namespace {

// The library's manager with its requests counted.
class CountingImageManager : public PHImageManager {
public:
    int requests = 0;
    int32_t requestImageForAsset(const std::shared_ptr<PHAsset>& asset, platform::Size size, PHImageContentMode mode,
                                 const PHImageRequestOptions& options, ResultHandler handler) override {
        ++requests;
        return PHImageManager::requestImageForAsset(asset, size, mode, options, std::move(handler));
    }
};

struct LoadCounter : CAlbumAssetDelegate {
    int calls = 0;
    // Starts true, and one call off the main thread turns it false for good. With no call it stays
    // true, so it means something only once calls is above zero.
    bool onMain = true;
    void CAlbumAssetLoaded(CAlbumAssetItem&) override {
        ++calls;
        onMain = onMain && RunLoop::isMainThread();
    }
};

class CAlbumAssetItemTest : public PhotoLibraryFixture {
protected:
    void SetUp() override {
        PhotoLibraryFixture::SetUp();
        manager = std::make_shared<CountingImageManager>();
        owner().install<PHImageManager>(manager);
    }
    // Uses EXPECT because a gtest ASSERT cannot stand in a function that returns a value; the code
    // therefore runs on with an unreadable file, and the media type is read behind a null check.
    std::shared_ptr<CAlbumAssetItem> item(const std::string& path) {
        auto made = std::make_shared<CAlbumAssetItem>();
        made->setLibAsset(PhotoAssetReader::readAsset(path, platform::TextUtils::lastPathComponent(path)));
        EXPECT_TRUE(made->libAsset()) << path;
        made->setIsVideo(made->libAsset() && made->libAsset()->mediaType() == PHAsset::PHAssetMediaTypeVideo);
        return made;
    }
    std::shared_ptr<CountingImageManager> manager;
    std::shared_ptr<LoadCounter> counter = std::make_shared<LoadCounter>();
};

TEST_F(CAlbumAssetItemTest, TwoLoadsBeforeTheAnswerMakeOneRequestAndOneCallOnTheMainThread) {
    auto picture = item(putPicture("a.png", images::kRed, 300, 200));
    EXPECT_TRUE(picture->loadAssetWithDelegate(counter));
    picture->loadAsset();
    EXPECT_TRUE(picture->isLoading());
    ASSERT_TRUE(runUntil([&] { return counter->calls > 0; }));
    // The predicate is never true, so the loop runs for the full 0.1 s and gives a second request
    // or call the time to show up.
    RunLoop::main().runUntil([] { return false; }, 0.1);
    EXPECT_EQ(manager->requests, 1);
    EXPECT_EQ(counter->calls, 1);
    EXPECT_TRUE(counter->onMain);
    ASSERT_TRUE(picture->assetImage());
    EXPECT_EQ(picture->assetImage()->size().width, 300);
    // Loaded: another load calls the delegate at once, with no request.
    picture->loadAsset();
    EXPECT_EQ(counter->calls, 2);
    EXPECT_EQ(manager->requests, 1);
}

TEST_F(CAlbumAssetItemTest, APictureThatCannotBeMadeEndsWithTheErrorPictureAndACall) {
    auto broken = item(putCorruptJpeg("broken.jpg"));
    broken->loadAssetWithDelegate(counter);
    ASSERT_TRUE(runUntil([&] { return counter->calls > 0; }));
    ASSERT_TRUE(broken->assetImage());
    EXPECT_EQ(broken->assetImage()->name(), "image_error.png");
    EXPECT_FALSE(broken->isLoading());
}

TEST_F(CAlbumAssetItemTest, AfterCleanUpAVideoStaysAVideoAndLoadsAgain) {
    const std::string path = inLibrary("clip.mp4");
    platform::FileManager::createDirectory(library());
    images::writeVideo(path, 1, 32, 24);
    auto video = item(path);
    ASSERT_TRUE(video->isVideo());
    video->loadAssetWithDelegate(counter);
    ASSERT_TRUE(runUntil([&] { return counter->calls == 1; }));
    video->cleanupLoadedResult();
    EXPECT_FALSE(video->assetImage());
    // The clean-up has dropped the delegate along with the picture, so the next load has to name
    // it again.
    EXPECT_FALSE(video->finishDelegate());
    EXPECT_TRUE(video->isVideo());
    video->loadAssetWithDelegate(counter);
    ASSERT_TRUE(runUntil([&] { return counter->calls == 2; }));
    EXPECT_EQ(manager->requests, 2);
    EXPECT_TRUE(video->assetImage());
    // A clean-up while a load runs keeps the picture that comes.
    video->cleanupLoadedResult();
    // No delegate is left after the clean-up, so this load reports to nobody: the test waits on
    // isLoading instead, and the call count stays at 2.
    video->loadAsset();
    video->cleanupLoadedResult();
    ASSERT_TRUE(runUntil([&] { return !video->isLoading(); }));
    EXPECT_TRUE(video->assetImage());
    EXPECT_EQ(counter->calls, 2);
}

TEST_F(CAlbumAssetItemTest, AWaitingPictureIsDrawnUprightAwayFromTheMainThread) {
    auto waiting = std::make_shared<CAlbumAssetItem>();
    waiting->setFinishDelegate(counter);
    // The bitmap is 30 wide and 10 high but marked as lying on its side; drawn upright it is 10
    // wide, as checked below.
    auto turned = platform::UIImage::imageWithCGImage(
        std::make_shared<platform::Bitmap>(images::filled(30, 10, images::kBlue)), 1.0, platform::UIImageOrientationRight);
    waiting->setUnderlyingImage(turned);
    waiting->decompressImageAndFinishLoading();
    // The drawing is done on another thread, so no call can have come before the main loop runs.
    EXPECT_EQ(counter->calls, 0);
    ASSERT_TRUE(runUntil([&] { return counter->calls == 1; }));
    ASSERT_TRUE(waiting->assetImage());
    EXPECT_EQ(waiting->assetImage()->CGImage()->width(), 10);
    EXPECT_EQ(waiting->assetImage()->imageOrientation(), platform::UIImageOrientationUp);
    EXPECT_FALSE(waiting->underlyingImage());
    // Nothing waiting: the load ends at once.
    waiting->decompressImageAndFinishLoading();
    EXPECT_EQ(counter->calls, 2);
}

}  // namespace
