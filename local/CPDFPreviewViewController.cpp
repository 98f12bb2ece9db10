#include "local/CPDFPreviewViewController.h"

#include "platform/imaging/PdfDocument.h"
#include "platform/services/MainThread.h"
#include "platform/services/RunLoop.h"

using namespace platform;

std::shared_ptr<CPDFPreviewViewController> CPDFPreviewViewController::initWithFilePassword(
    const std::string& path, std::optional<std::string> password) {
    return std::make_shared<CPDFPreviewViewController>(path, std::move(password));
}

CPDFPreviewViewController::CPDFPreviewViewController(std::string path, std::optional<std::string> password)
    : filePath_(std::move(path)), pdfPassWd_(std::move(password)) {}

void CPDFPreviewViewController::viewDidLoad() {
    QUILL_MAIN_THREAD("CPDFPreviewViewController");
    pdfDocument_ = PdfDocument::withDocumentFilePath(filePath_, pdfPassWd_);
    pdfController_ = ReaderViewController::initWithReaderDocument(pdfDocument_);
    if (!pdfController_) return;  // not a PDF: the viewer stays empty
    auto self = std::static_pointer_cast<CPDFPreviewViewController>(shared_from_this());
    pdfController_->setDelegate(std::weak_ptr<ReaderViewControllerDelegate>(self));
    // A child controller, so that its view's life-cycle calls reach it.
    addChildViewController(pdfController_);
    pdfController_->view()->setFrame(view()->bounds());
    view()->addSubview(pdfController_->view());
    pdfController_->didMoveToParentViewController(this);
    // Once the views are laid out at their size, with no further delay: the
    // first page is drawn once, at the size it is shown.
    std::weak_ptr<CPDFPreviewViewController> weak = self;
    RunLoop::main().post([weak] {
        if (auto viewer = weak.lock()) viewer->loadPDFDocument();
    });
}

void CPDFPreviewViewController::loadPDFDocument() {
    if (!pdfController_) return;
    // Layout still pending on screen (the bars the navigation controller sets
    // up for this viewer as it appears) is done first, so that the pages are
    // made, and drawn, at the size they are shown.
    if (auto window = view()->window()) window->layoutIfNeeded();
    pdfController_->loadDocumentsView();
    pdfController_->loadDocuments();
}

void CPDFPreviewViewController::viewDidAppear(bool) {
    QUILL_MAIN_THREAD("CPDFPreviewViewController");
    // Back on screen after a disappearance unloaded the reader: it rebuilds
    // its pages (nothing happens on the first appearance).
    if (pdfController_) pdfController_->loadDocumentsView();
}

void CPDFPreviewViewController::viewDidLayoutSubviews() {
    QUILL_MAIN_THREAD("CPDFPreviewViewController");
    if (!pdfController_) return;
    pdfController_->view()->setFrame(view()->bounds());
    pdfController_->loadDocumentsView();
}

void CPDFPreviewViewController::viewWillDisappear(bool) {
    QUILL_MAIN_THREAD("CPDFPreviewViewController");
    if (pdfController_) pdfController_->disappearDocumentsView();
}

void CPDFPreviewViewController::viewDidDisappear(bool) {
    QUILL_MAIN_THREAD("CPDFPreviewViewController");
    if (!pdfController_) return;
    pdfController_->unloadDocuments();
    pdfController_->closePDF();
}

void CPDFPreviewViewController::pdfThumb() {
    QUILL_MAIN_THREAD("CPDFPreviewViewController");
    if (!pdfController_) return;
    if (pdfController_->isShowingThumbs()) {
        pdfController_->closeThumbsView();
    } else {
        pdfController_->lookupThumbsView();
    }
}

void CPDFPreviewViewController::ReaderViewSingleTapped(ReaderViewController&) {
    QUILL_MAIN_THREAD("CPDFPreviewViewController");
    auto keep = shared_from_this();
    if (auto d = delegate()) d->PDFReaderViewSingleTapped(*this);
}

void CPDFPreviewViewController::ReaderViewDoubleTapped(ReaderViewController&) {
    QUILL_MAIN_THREAD("CPDFPreviewViewController");
    auto keep = shared_from_this();
    if (auto d = delegate()) d->PDFReaderViewDoubleTapped(*this);
}
