#pragma once
#include <functional>
#include <memory>
#include <string>

#include "media/PreviewLoadingCover.h"
#include "platform/ui/UIImageView.h"
#include "platform/ui/UIScrollView.h"

namespace platform {
class UIImage;
class WorkerThread;
}  // namespace platform

// A zoomable view (zoom 1 to 4, clear background) of one large picture: the
// picture is redrawn on a worker thread at the size of the view's image view,
// under a loading cover, and shown centred. Main thread only (but for the
// worker's redraw).
class LargeImageView : public platform::UIScrollView, public platform::UIScrollViewDelegate {
public:
    // Redraws the picture of a file to fit the box, writing the size it
    // drew back into the box; runs on the worker.
    using Renderer = std::function<std::shared_ptr<platform::UIImage>(const std::string& path, platform::Size* box)>;
    // The central redraw of the core picture helpers.
    static Renderer defaultRenderer();

    static std::shared_ptr<LargeImageView> initWithFrame(const platform::Rect& frame, Renderer renderer = {});
    explicit LargeImageView(const platform::Rect& frame) : UIScrollView(frame) {}
    ~LargeImageView() override;

    const std::string& imgPath() const { return imgPath_; }
    // Shows the loading cover and redraws the file's picture in the
    // background; a redraw still running for an earlier path is cancelled.
    void setImgPath(const std::string& path);
    bool isLoading() const { return cover_.isShown(); }
    const std::shared_ptr<platform::UIImageView>& imageView() const { return imageView_; }
    const std::shared_ptr<platform::UIView>& loadingView() const { return cover_.view(); }
    const std::shared_ptr<platform::WorkerThread>& workThread() const { return workThread_; }

    // A new size animates over 0.2 s: zoom back to 1, the picture fitted
    // into the new frame, centred.
    void setFrame(const platform::Rect& frame) override;
    void layoutSubviews() override;

    std::shared_ptr<platform::UIView> viewForZoomingInScrollView(platform::UIScrollView&) override {
        return imageView_;
    }
    // Keeps the picture centred in a content area at least as large as the view.
    void scrollViewDidZoom(platform::UIScrollView&) override;

private:
    // What the worker hands to the main thread: the picture ("img") and the
    // size it was drawn at ("size").
    struct Rendered {
        std::shared_ptr<platform::UIImage> img;
        platform::Size size;
    };
    void didRender(const Rendered& rendered, const std::shared_ptr<platform::WorkerThread>& from);
    void centreImage();

    Renderer renderer_;
    std::string imgPath_;
    std::shared_ptr<platform::UIImageView> imageView_;
    PreviewLoadingCover cover_;
    std::shared_ptr<platform::WorkerThread> workThread_;
};
