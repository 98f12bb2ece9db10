#pragma once
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "local/CGReaderViewController.h"
#include "local/SkimPreviewer.h"

// The viewer hub's child for the documents the preview service shows: the
// preview pager over one item per file, whose reports go back to the hub.
class CSkimReaderChild : public CReaderChild, public CSkimPreviewerDelegate {
public:
    static std::shared_ptr<CReaderChild> make(const CGReaderViewController::Hub& hub,
                                              const std::vector<std::string>& paths, int64_t index);
    // The same over items already made.
    static std::shared_ptr<CReaderChild> makeOverItems(const CGReaderViewController::Hub& hub,
                                                       std::vector<std::shared_ptr<CSkimItem>> items, int64_t index);
    // The kinds the preview pager shows, each only for files the preview
    // service can show: documents, other documents, and prepared copies of
    // pictures (which no file is classified as; pictures go to the image
    // pager first).
    static CReaderKind documentKind();
    static CReaderKind otherDocumentKind();
    static CReaderKind preparedPictureKind();
    // The extensions of pictures, in lower case.
    static const std::vector<std::string>& pictureExtensions();
    CSkimReaderChild(CGReaderViewController::Hub hub, std::shared_ptr<SkimPreviewer> previewer)
        : hub_(std::move(hub)), previewer_(std::move(previewer)) {}

    std::shared_ptr<platform::UIViewController> viewController() override { return previewer_; }
    bool next() override { return previewer_->next(); }
    bool previous() override { return previewer_->previous(); }
    bool skipToFile(const std::string& path) override { return previewer_->skipToFile(path); }
    std::optional<std::string> currentFile() const override;
    void cancelAllPrepare() override { previewer_->cancelAllPrepare(); }
    void removeAllTempPreviewItems() override { previewer_->removeAllTempPreviewItems(); }

    void PreviewItemChanged(SkimPreviewer&) override;
    void PreviewSingleTapped(SkimPreviewer&) override;
    void PreviewDoubleTapped(SkimPreviewer&) override;

    const std::shared_ptr<SkimPreviewer>& previewer() const { return previewer_; }

private:
    CGReaderViewController::Hub hub_;
    std::shared_ptr<SkimPreviewer> previewer_;
};
