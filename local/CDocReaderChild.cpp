/*
 * Wraps one document viewer so that the reader hub can drive it as a child. Each kind hands the
 * hub a lambda that ends in make() or makeText(); both build the viewer and pass it to adopt(),
 * which ties child and viewer together. Taps travel the other way, from viewer to child to hub.
 */
#include "local/CDocReaderChild.h"

std::shared_ptr<CReaderChild> CDocReaderChild::adopt(const CGReaderViewController::Hub& hub,
                                                     std::shared_ptr<CDocViewController> viewer) {
    auto child = std::make_shared<CDocReaderChild>(hub, std::move(viewer));
    // Set here and not in the constructor, since a weak pointer to the child needs a shared owner
    // first. The child owns the viewer, so an owning link back would keep both alive for good.
    child->viewer_->setDelegate(std::weak_ptr<CDocViewDelegate>(child));
    return child;
}

std::shared_ptr<CReaderChild> CDocReaderChild::make(const CGReaderViewController::Hub& hub,
                                                    const std::vector<std::string>& paths, int64_t index) {
    return adopt(hub, CDocViewController::initWithDocPathArrCurrentIndex(paths, index));
}

std::shared_ptr<CReaderChild> CDocReaderChild::makeText(const CGReaderViewController::Hub& hub,
                                                        const std::string& path) {
    return adopt(hub, CDocViewController::initWithTextDocPath(path));
}

CReaderKind CDocReaderChild::webKind() {
    return {.type = CGReaderViewController::kTypeWeb,
            .name = "web",
            .extensions = {"html", "mhtml", "mht", "htm", "xml"},
            .make = [](const CReaderKind::Hub& hub,
                       const CReaderOpening& opening) { return make(hub, opening.paths, opening.index); },
            .pages = true,
            .toolbarPages = true,
            .prints = true,
            .loadsDocument = true};
}

CReaderKind CDocReaderChild::textKind() {
    // No extensions are listed, so no file name selects this kind. The viewer gets just the
    // opening's current file, not its list.
    return {.type = CGReaderViewController::kTypeText,
            .name = "text",
            .make = [](const CReaderKind::Hub& hub,
                       const CReaderOpening& opening) { return makeText(hub, opening.currentFile()); },
            .pages = true,
            .loadsDocument = true};
}

void CDocReaderChild::DocViewSingleTapped(CDocViewController&) {
    // The hub is held weakly: a tap that arrives after it has gone is dropped.
    if (auto hub = hub_.lock()) hub->DocViewSingleTapped();
}

void CDocReaderChild::DocViewDoubleTapped(CDocViewController&) {
    if (auto hub = hub_.lock()) hub->DocViewDoubleTapped();
}
