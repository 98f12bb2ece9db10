#pragma once
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "local/CDocViewController.h"
#include "local/CGReaderViewController.h"

// The viewer hub's child for web and XML documents and for plain text: the
// web and text viewer, whose taps go back to the hub.
class CDocReaderChild : public CReaderChild, public CDocViewDelegate {
public:
    // The web form over the files, at the index.
    static std::shared_ptr<CReaderChild> make(const CGReaderViewController::Hub& hub,
                                              const std::vector<std::string>& paths, int64_t index);
    // The text form on one file.
    static std::shared_ptr<CReaderChild> makeText(const CGReaderViewController::Hub& hub, const std::string& path);
    // The web kind (web pages and XML) and the text kind (a file of unknown
    // type shown as plain text; it takes no file by itself).
    static CReaderKind webKind();
    static CReaderKind textKind();
    CDocReaderChild(CGReaderViewController::Hub hub, std::shared_ptr<CDocViewController> viewer)
        : hub_(std::move(hub)), viewer_(std::move(viewer)) {}

    std::shared_ptr<platform::UIViewController> viewController() override { return viewer_; }
    bool next() override { return viewer_->next(); }
    bool previous() override { return viewer_->previous(); }
    bool skipToFile(const std::string& path) override { return viewer_->skipToFile(path); }
    std::optional<std::string> currentFile() const override { return viewer_->getCurrentFile(); }
    void reloadDoc() override { viewer_->reloadDoc(); }
    void unloadDoc() override { viewer_->unloadDoc(); }
    bool hasError() const override { return viewer_->curError().has_value(); }

    void DocViewSingleTapped(CDocViewController&) override;
    void DocViewDoubleTapped(CDocViewController&) override;

    const std::shared_ptr<CDocViewController>& viewer() const { return viewer_; }

private:
    static std::shared_ptr<CReaderChild> adopt(const CGReaderViewController::Hub& hub,
                                               std::shared_ptr<CDocViewController> viewer);

    CGReaderViewController::Hub hub_;
    std::shared_ptr<CDocViewController> viewer_;
};
