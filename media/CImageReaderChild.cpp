#include "media/CImageReaderChild.h"

std::shared_ptr<CReaderChild> CImageReaderChild::make(const CGReaderViewController::Hub& hub,
                                                      const std::vector<std::string>& paths, int64_t index) {
    auto child = std::make_shared<CImageReaderChild>(hub, CImagePreViewController::initWithPathArrCurrentIndex(paths, index));
    child->pager_->setDelegate(std::weak_ptr<CImagePreviewDelegate>(child));
    return child;
}

void CImageReaderChild::refreshCurrentPreviewImageItem() {
    if (auto hub = hub_.lock()) hub->refreshCurrentPreviewImageItem();
}

void CImageReaderChild::imagePreviewSingleTapped(CImagePreViewController&) {
    if (auto hub = hub_.lock()) hub->imagePreviewSingleTapped();
}
