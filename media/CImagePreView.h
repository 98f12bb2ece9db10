#pragma once
#include <cstdint>
#include <functional>
#include <memory>
#include <string>

#include "media/CZoomingPage.h"
#include "media/PreviewLoadingCover.h"
#include "platform/ui/UIActivityIndicatorView.h"

namespace platform {
class UIImage;
class WorkerThread;
}  // namespace platform

class CImagePreView;

// What a page tells its pager; every operation is optional.
class CPreviewerDelegate {
public:
    virtual ~CPreviewerDelegate() = default;
    virtual void CImagePreviewerSingleTapped(CImagePreView&) {}
};

// One zoomable page (CZoomingPage) of the image pager: black, its picture decoded on a
// worker thread of its own and shown fitted to the page, centred. A page that
// gets a new picture, leaves the screen or is freed cancels its worker; only
// the page's current worker reports, and only while the page is in a
// superview. Main thread only (but for the worker's decode).
class CImagePreView : public CZoomingPage {
public:
    // Reads the picture of a file ready for display (nil when there is none);
    // runs on the page's worker.
    using Decoder = std::function<std::shared_ptr<platform::UIImage>(const std::string& path)>;
    // The reduction of the core picture helpers.
    static Decoder defaultDecoder();

    static std::shared_ptr<CImagePreView> initWithFrame(const platform::Rect& frame, Decoder decoder = {});
    explicit CImagePreView(const platform::Rect& frame) : CZoomingPage(frame) {}
    ~CImagePreView() override;

    const std::string& imgPath() const { return imgPath_; }
    std::shared_ptr<CPreviewerDelegate> gDelegate() const { return gDelegate_.lock(); }
    void setGDelegate(std::weak_ptr<CPreviewerDelegate> delegate) { gDelegate_ = std::move(delegate); }
    const std::shared_ptr<platform::UIView>& loadingView() const { return cover_.view(); }
    const std::shared_ptr<platform::WorkerThread>& workThread() const { return workThread_; }

    // Starts loading the picture of the file.
    void displayImage(const std::string& path);
    void addLoading();
    void removeLoading();

    // The largest zoom: 5 over the screen's scale factor.
    static double maximumZoomForScreen();

    void setFrame(const platform::Rect& frame) override;
    void layoutSubviews() override;
    void willMoveToSuperview(platform::UIView* superview) override;
    // The picture shown, when one is and the page lies in its area's view.
    void describeSelf(platform::ScreenDescription& description) const override;

protected:
    void singleTapped() override;

private:
    void didSetupImage(const std::shared_ptr<platform::UIImage>& image,
                       const std::shared_ptr<platform::WorkerThread>& from);
    void cancelWork();
    void setMaxMinZoomScalesForCurrentBounds();
    PreviewZoom::Remembered prepareToResize() const;
    void recoverFromResizing(const PreviewZoom::Remembered& remembered);
    void centerImageView();

    Decoder decoder_;
    std::string imgPath_;
    std::weak_ptr<CPreviewerDelegate> gDelegate_;
    PreviewLoadingCover cover_;
    std::shared_ptr<platform::WorkerThread> workThread_;
};
