/*
 * Ties the PDF viewer to the hub's kinds: the kind's make function builds a child around a new
 * viewer, and taps travel from the viewer through the child to the hub. Both back references are
 * weak, so a viewer does not keep its child alive, nor a child its hub.
 */
#include "local/CPDFReaderChild.h"

#include "platform/imaging/PdfHelperClient.h"

CReaderKind CPDFReaderChild::readerKind() {
    return {.type = CGReaderViewController::kTypePDF,
            .name = "pdf",
            .extensions = {"pdf"},
            .recognises = platform::PdfHelperClient::looksLikePdf,
            .make = [](const CReaderKind::Hub& hub,
                       const CReaderOpening& opening) { return make(hub, opening.currentFile(), opening.password); },
            .childController = true,
            .thumbnails = true,
            .asksPassword = true,
            .prints = true};
}

std::shared_ptr<CReaderChild> CPDFReaderChild::make(const CGReaderViewController::Hub& hub, const std::string& path,
                                                    const std::optional<std::string>& password) {
    auto child = std::make_shared<CPDFReaderChild>(hub, CPDFPreviewViewController::initWithFilePassword(path, password));
    // The delegate needs a weak pointer to the child, which exists only once make_shared has
    // returned, so the constructor cannot set it.
    child->viewer_->setDelegate(std::weak_ptr<CPDFPreviewDelegate>(child));
    return child;
}

void CPDFReaderChild::PDFReaderViewSingleTapped(CPDFPreviewViewController&) {
    if (auto hub = hub_.lock()) hub->PDFReaderViewSingleTapped();
}

void CPDFReaderChild::PDFReaderViewDoubleTapped(CPDFPreviewViewController&) {
    if (auto hub = hub_.lock()) hub->PDFReaderViewDoubleTapped();
}
