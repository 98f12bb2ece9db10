#pragma once
#include <memory>
#include <optional>
#include <string>

#include "local/ReaderViewController.h"
#include "platform/ui/UIViewController.h"

namespace platform {
class PdfDocument;
}

class CPDFPreviewViewController;

// What the PDF viewer tells the viewer hub.
class CPDFPreviewDelegate {
public:
    virtual ~CPDFPreviewDelegate() = default;
    virtual void PDFReaderViewSingleTapped(CPDFPreviewViewController&) {}
    virtual void PDFReaderViewDoubleTapped(CPDFPreviewViewController&) {}
};

// The viewer hub's child for a PDF file: it opens the document when its view
// has loaded, holds the page pager (as its child controller) and drives it
// from its own appearance callbacks, forwards taps to the hub and toggles the
// thumbnail grid. A file that is not a PDF gives an empty viewer. Main thread.
class CPDFPreviewViewController : public platform::UIViewController, public ReaderViewControllerDelegate {
public:
    // Nothing is opened yet.
    static std::shared_ptr<CPDFPreviewViewController> initWithFilePassword(const std::string& path,
                                                                           std::optional<std::string> password);
    CPDFPreviewViewController(std::string path, std::optional<std::string> password);

    std::shared_ptr<CPDFPreviewDelegate> delegate() const { return delegate_.lock(); }
    void setDelegate(std::weak_ptr<CPDFPreviewDelegate> delegate) { delegate_ = std::move(delegate); }

    // Shows the thumbnail grid, or closes it when shown.
    void pdfThumb();

    void ReaderViewSingleTapped(ReaderViewController&) override;
    void ReaderViewDoubleTapped(ReaderViewController&) override;

    void viewDidLoad() override;
    void viewDidAppear(bool animated) override;
    void viewDidLayoutSubviews() override;
    void viewWillDisappear(bool animated) override;
    void viewDidDisappear(bool animated) override;

    const std::string& filePath() const { return filePath_; }
    const std::optional<std::string>& pdfPassWd() const { return pdfPassWd_; }
    const std::shared_ptr<platform::PdfDocument>& pdfDocument() const { return pdfDocument_; }
    const std::shared_ptr<ReaderViewController>& pdfController() const { return pdfController_; }

private:
    void loadPDFDocument();

    std::string filePath_;
    std::optional<std::string> pdfPassWd_;
    std::shared_ptr<platform::PdfDocument> pdfDocument_;
    std::shared_ptr<ReaderViewController> pdfController_;
    std::weak_ptr<CPDFPreviewDelegate> delegate_;
};
