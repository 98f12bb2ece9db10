#pragma once
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "local/CGReaderViewController.h"
#include "media/CImagePreViewController.h"

// The viewer hub's child for pictures: the image pager, whose page changes
// and taps go back to the hub.
class CImageReaderChild : public CReaderChild, public CImagePreviewDelegate {
public:
    static std::shared_ptr<CReaderChild> make(const CGReaderViewController::Hub& hub,
                                              const std::vector<std::string>& paths, int64_t index);
    // The picture kind: the pictures the preview service can show, paged
    // through in the image pager over the hub's whole view, and printed.
    static CReaderKind readerKind();
    CImageReaderChild(CGReaderViewController::Hub hub, std::shared_ptr<CImagePreViewController> pager)
        : hub_(std::move(hub)), pager_(std::move(pager)) {}

    std::shared_ptr<platform::UIViewController> viewController() override { return pager_; }
    bool next() override { return pager_->nextImage(); }
    bool previous() override { return pager_->previousImage(); }
    bool skipToFile(const std::string& path) override { return pager_->skipToImage(path); }
    std::optional<std::string> currentFile() const override { return pager_->currentImagePath(); }

    void refreshCurrentPreviewImageItem() override;
    void imagePreviewSingleTapped(CImagePreViewController&) override;

    const std::shared_ptr<CImagePreViewController>& pager() const { return pager_; }

private:
    CGReaderViewController::Hub hub_;
    std::shared_ptr<CImagePreViewController> pager_;
};
