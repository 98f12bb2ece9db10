/*
 * Checks how an image view loads a file by path, redraws it at the view's size and keeps it
 * centred through zooming and frame changes. The fixture writes PNG files, puts the view in a
 * window and runs the main loop until loading ends. A test can pass a renderer that blocks the
 * redraw of one path, which lets it overlap two loads in a fixed order. The mutex, condition and
 * flag behind that block are shared between the worker and the test.
 */
#include "media/LargeImageView.h"

#include <gtest/gtest.h>

#include <condition_variable>
#include <mutex>

#include "MediaTestSupport.h"
#include "platform/imaging/UIImage.h"
#include "platform/services/WorkerThread.h"
#include "platform/ui/UIWindow.h"

using namespace platform;
using namespace quilltest;

namespace {

class LargeImageViewTest : public MediaFixture {
protected:
    void TearDown() override {
        // Comes first because the base teardown waits for the workers to end, and one still
        // blocked in the held renderer, say after a failed assertion, would use up that wait.
        release();
        view.reset();
        window.reset();
        MediaFixture::TearDown();
    }
    std::string picture(const std::string& name, int width, int height) {
        const std::string file = path(name);
        images::writeFile(file, images::pngBytes(images::filled(width, height, images::kBlue)));
        return file;
    }
    void show(const Rect& frame, LargeImageView::Renderer renderer = {}) {
        view = LargeImageView::initWithFrame(frame, std::move(renderer));
        window = std::make_shared<UIWindow>();
        window->setFrame(Rect(0, 0, 320, 480));
        window->addSubview(view);
    }
    bool loaded() {
        return waitFor([this] { return !view->isLoading(); });
    }
    // A renderer that holds the redraw of one path until released.
    LargeImageView::Renderer holding(const std::string& held) {
        return [this, held](const std::string& path, Size* box) {
            std::unique_lock<std::mutex> lock(mutex_);
            // Waiting gives up the mutex, so other paths are redrawn while this one is held.
            // Otherwise the lock lasts through the redraw, which makes redraws run one at a time.
            if (path == held) cv_.wait(lock, [this] { return released_; });
            return LargeImageView::defaultRenderer()(path, box);
        };
    }
    void release() {
        std::lock_guard<std::mutex> lock(mutex_);
        released_ = true;
        cv_.notify_all();
    }

    std::shared_ptr<LargeImageView> view;
    std::shared_ptr<UIWindow> window;

private:
    std::mutex mutex_;
    std::condition_variable cv_;
    bool released_ = false;
};

TEST_F(LargeImageViewTest, APictureIsRedrawnAtTheViewsSizeUnderACoverAndCentred) {
    const std::string wide = picture("wide.png", 400, 200);
    show(Rect(0, 0, 100, 100));
    EXPECT_EQ(view->minimumZoomScale(), 1.0);
    EXPECT_EQ(view->maximumZoomScale(), 4.0);
    view->setImgPath(wide);
    ASSERT_TRUE(view->loadingView());
    EXPECT_EQ(view->loadingView()->superview().get(), view.get());
    ASSERT_TRUE(loaded());
    ASSERT_TRUE(view->imageView()->image());
    // 400 x 200 into 100 x 100 scales by 0.25 to 100 x 50; the 50 points left in height are
    // halved, giving y = 25.
    EXPECT_EQ(view->imageView()->image()->size(), (Size{100, 50}));
    EXPECT_EQ(view->imageView()->frame(), Rect(0, 25, 100, 50));

    // Zooming keeps the picture centred in a content area at least as large
    // as the view.
    view->setZoomScale(2.0);
    EXPECT_EQ(view->contentSize(), (Size{200, 100}));
    EXPECT_EQ(view->imageView()->frame(), Rect(0, 0, 200, 100));

    // A new frame zooms back to 1 and fits the picture into it.
    view->setFrame(Rect(0, 0, 200, 300));
    finishAnimations();
    EXPECT_EQ(view->zoomScale(), 1.0);
    // The width limits the fit: 200 x 100 in 200 x 300 leaves 200 points, 100 above and 100 below.
    EXPECT_EQ(view->imageView()->frame(), Rect(0, 100, 200, 100));
}

TEST_F(LargeImageViewTest, AFileWithoutAPictureEndsTheCoverWithNothingShown) {
    images::writeFile(path("broken.png"), {0x89, 'P', 'N', 'G', 1, 2, 3});
    for (const std::string& file : {path("broken.png"), path("missing.png")}) {
        SCOPED_TRACE(file);
        show(Rect(0, 0, 100, 100));
        view->setImgPath(file);
        ASSERT_TRUE(loaded());
        EXPECT_EQ(view->imageView()->image(), nullptr);
        view->setFrame(Rect(0, 0, 50, 50));
        finishAnimations();
        EXPECT_EQ(view->frame(), Rect(0, 0, 50, 50));
    }
}

TEST_F(LargeImageViewTest, OnlyTheLatestPathIsShown) {
    const std::string first = picture("first.png", 400, 200);
    const std::string second = picture("second.png", 200, 400);
    show(Rect(0, 0, 100, 100), holding(first));
    view->setImgPath(first);
    auto firstWorker = view->workThread();
    view->setImgPath(second);
    EXPECT_TRUE(firstWorker->isCancelled());
    // Loading ends while the first redraw is still held, so the second load does not wait for it.
    ASSERT_TRUE(loaded());
    release();
    ASSERT_TRUE(waitFor([&] { return firstWorker->isFinished(); }));
    // Gives anything the first worker posted its chance to run; a late result shown by mistake
    // would be 100 x 50, not 50 x 100.
    RunLoop::main().runUntilIdle();
    EXPECT_EQ(view->imgPath(), second);
    ASSERT_TRUE(view->imageView()->image());
    EXPECT_EQ(view->imageView()->image()->size(), (Size{50, 100}));
}

}  // namespace
