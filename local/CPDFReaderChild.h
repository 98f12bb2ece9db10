#pragma once
#include <memory>
#include <optional>
#include <string>

#include "local/CGReaderViewController.h"
#include "local/CPDFPreviewViewController.h"

// The viewer hub's child for a PDF file: the PDF viewer, whose taps go back
// to the hub.
class CPDFReaderChild : public CReaderChild, public CPDFPreviewDelegate {
public:
    static std::shared_ptr<CReaderChild> make(const CGReaderViewController::Hub& hub, const std::string& path,
                                              const std::optional<std::string>& password);
    // The PDF kind: told by the file's head, asks for a password, prints,
    // and has the thumbnail grid.
    static CReaderKind readerKind();
    CPDFReaderChild(CGReaderViewController::Hub hub, std::shared_ptr<CPDFPreviewViewController> viewer)
        : hub_(std::move(hub)), viewer_(std::move(viewer)) {}

    std::shared_ptr<platform::UIViewController> viewController() override { return viewer_; }
    void pdfThumb() override { viewer_->pdfThumb(); }

    void PDFReaderViewSingleTapped(CPDFPreviewViewController&) override;
    void PDFReaderViewDoubleTapped(CPDFPreviewViewController&) override;

    const std::shared_ptr<CPDFPreviewViewController>& viewer() const { return viewer_; }

private:
    CGReaderViewController::Hub hub_;
    std::shared_ptr<CPDFPreviewViewController> viewer_;
};
