#include "local/CSkimReaderChild.h"

std::shared_ptr<CReaderChild> CSkimReaderChild::make(const CGReaderViewController::Hub& hub,
                                                     const std::vector<std::string>& paths, int64_t index) {
    std::vector<std::shared_ptr<CSkimItem>> items;
    items.reserve(paths.size());
    for (const auto& path : paths) items.push_back(CSkimItem::initWithItem(path));
    auto child = std::make_shared<CSkimReaderChild>(hub, SkimPreviewer::initWithFilesCurrentIndex(std::move(items), index));
    child->previewer_->setTouchDelegate(std::weak_ptr<CSkimPreviewerDelegate>(child));
    return child;
}

std::optional<std::string> CSkimReaderChild::currentFile() const {
    auto item = previewer_->currentPreviewSkimItem();
    if (!item) return std::nullopt;
    return item->item();
}

void CSkimReaderChild::PreviewItemChanged(SkimPreviewer&) {
    if (auto hub = hub_.lock()) hub->PreviewItemChanged();
}

void CSkimReaderChild::PreviewSingleTapped(SkimPreviewer&) {
    if (auto hub = hub_.lock()) hub->PreviewSingleTapped();
}

void CSkimReaderChild::PreviewDoubleTapped(SkimPreviewer&) {
    if (auto hub = hub_.lock()) hub->PreviewDoubleTapped();
}
