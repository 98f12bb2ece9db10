#pragma once
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/imaging/PdfHelperClient.h"
#include "platform/ui/UIScrollView.h"

namespace platform {

class UIImage;
class UIImageView;

// One page of a PDF file, shown in a zoomable scroll view: the page is drawn
// off the main thread at the view's size times its zoom (bounded by
// PdfHelperClient::kMaxRenderSide) by the document's one drawing process
// (PdfHelperClient::shared), a small thumbnail standing in until then. Its
// tag is its page number. A single tap on it is answered from the page's link
// areas. On screen it reads "page N" followed by the first lines of its text.
// A page that cannot be drawn stays empty.
class PdfPageContentView : public UIScrollView {
public:
    static constexpr double kZoomStep = 2.0;
    static constexpr double kMaximumZoom = 4.0;
    // Thumbnails fit this box.
    static constexpr int kThumbSide = 128;
    // Lines of the page's text shown in its description.
    static constexpr size_t kDescribedLines = 3;

    // Made with make_shared; the drawing starts when it is made.
    static std::shared_ptr<PdfPageContentView> create(const Rect& frame, const std::string& fileURL, int64_t page,
                                                      const std::optional<std::string>& password);
    PdfPageContentView(const Rect& frame, std::string fileURL, int64_t page, std::optional<std::string> password);

    // The pixels a page shown in an area of this size at this zoom is drawn
    // at (what a reader lists its pages ahead at).
    static Size drawingSize(Size area, double zoom);

    const std::string& fileURL() const { return fileURL_; }
    int64_t page() const { return tag(); }

    void setFrame(const Rect& frame) override;

    // Zoom in fixed steps between 1 and kMaximumZoom, around the centre.
    void zoomReset();
    void zoomIncrement();
    void zoomDecrement();

    // What a single tap at a point of this view leads to.
    struct TapAnswer {
        enum class Kind { None, URL, Page };
        Kind kind = Kind::None;
        std::string url;
        int64_t page = 0;
    };
    TapAnswer processSingleTap(Point pointInView) const;

    // Shows the page's thumbnail (from the cache) until the page itself is
    // drawn. Without one in the cache, and with no drawing of the page under
    // way (which comes first), the thumbnail is drawn on the queue under the
    // document's identifier. No thumbnail is made from a drawn page: only
    // where one is shown.
    void showPageThumb(const std::string& fileURL, int64_t page, const std::optional<std::string>& password,
                       const std::string& guid);

    // Draws the page's thumbnail on the queue under the document's
    // identifier, keeps it in the cache and hands it to `done` on the main
    // thread (not when the work is cancelled or the page cannot be drawn).
    static void drawThumbnail(const std::string& fileURL, int64_t page, const std::optional<std::string>& password,
                              const std::string& guid, std::function<void(const std::shared_ptr<UIImage>&)> done);

    // The drawn page, once it is; the thumbnail, once it is.
    std::shared_ptr<UIImage> pageImage() const { return pageImage_; }
    std::shared_ptr<UIImage> thumbImage() const { return thumbImage_; }
    const std::string& pageText() const { return text_; }
    // Where the page lies in this view's content at zoom 1 (fitted, centred).
    Rect pageFrame() const;

    void describeSelf(ScreenDescription& description) const override;
    bool describesSubviews() const override { return false; }

private:
    struct Drawing;
    void render();
    void apply(const Drawing& drawing);
    void applyZoom(double scale);

    std::string fileURL_;
    std::optional<std::string> password_;
    std::shared_ptr<UIImageView> imageView_;
    std::shared_ptr<UIImage> pageImage_;
    std::shared_ptr<UIImage> thumbImage_;
    std::string text_;
    std::vector<PdfHelperClient::Link> links_;
    Size pageSize_;
    uint64_t renderGeneration_ = 0;
    uint64_t appliedGeneration_ = 0;
};

}  // namespace platform
