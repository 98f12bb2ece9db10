#include "media/MPMediaItemArtwork.h"

#include <algorithm>
#include <cmath>

#include "core/CFileObject.h"
#include "platform/imaging/ImageOrientation.h"
#include "platform/imaging/ImageSource.h"
#include "platform/imaging/UIImage.h"
#include "platform/services/MainThread.h"
#include "platform/services/RunLoop.h"
#include "platform/services/WorkerPool.h"
#include "platform/services/WorkerThread.h"

using namespace platform;

std::shared_ptr<MPMediaItemArtwork> MPMediaItemArtwork::artworkWithData(std::vector<uint8_t> bytes) {
    if (bytes.empty() || bytes.size() > kMaxBytes) return nullptr;
    auto source = ImageSource::createWithData(bytes);
    if (!source || source->count() == 0) return nullptr;
    const auto info = source->propertiesAtIndex(0);
    if (!info) return nullptr;
    const bool sideways = orientationIsSideways(info->orientation);
    const Size bounds{double(sideways ? info->pixelHeight : info->pixelWidth),
                      double(sideways ? info->pixelWidth : info->pixelHeight)};
    if (bounds.width * bounds.height > kMaxPixels) return nullptr;
    return std::make_shared<MPMediaItemArtwork>(std::move(bytes), bounds);
}

std::shared_ptr<UIImage> MPMediaItemArtwork::imageWithSize(Size size) const {
    if (size.width < 1 || size.height < 1 || bounds_.width < 1 || bounds_.height < 1) return nullptr;
    const double scale = std::min(size.width / bounds_.width, size.height / bounds_.height);
    const int width = std::max(1, int(std::lround(bounds_.width * scale)));
    const int height = std::max(1, int(std::lround(bounds_.height * scale)));
    auto source = ImageSource::createWithData(bytes_);
    if (!source) return nullptr;
    // Decoded no larger than needed, then drawn at the fitted size.
    auto upright = source->createThumbnailAtIndex(0, std::max(width, height));
    if (!upright) return nullptr;
    if (upright->width() == width && upright->height() == height) return UIImage::imageWithCGImage(upright);
    auto drawn = drawUpright(*upright, UIImageOrientationUp, width, height);
    return drawn ? UIImage::imageWithCGImage(drawn) : nullptr;
}

std::optional<std::shared_ptr<UIImage>> MPMediaItemArtwork::keptImageWithSize(Size size,
                                                                             std::function<void()> ready) const {
    QUILL_MAIN_THREAD("MPMediaItemArtwork");
    const SizeKey key{std::lround(size.width), std::lround(size.height)};
    const bool asked = kept_.count(key) != 0;
    auto& kept = kept_[key];
    if (kept.done) return kept.image;
    if (ready) kept.waiting.push_back(std::move(ready));
    if (asked) return std::nullopt;
    // On the thumbnail threads, as the file and photo grids decode; the
    // decode leases its memory from the process's decode budget inside the
    // image source, and stops when the pool is stopped (the application's end).
    std::shared_ptr<const MPMediaItemArtwork> self = shared_from_this();
    const bool queued = CFileObject::thumbnailPool().submit([self, key, size] {
        auto image = self->imageWithSize(size);
        if (WorkerThread::currentIsCancelled()) return;
        std::weak_ptr<const MPMediaItemArtwork> weak = self;
        RunLoop::main().post([weak, key, image = std::move(image)] {
            if (auto artwork = weak.lock()) artwork->keep(key, image);
        });
    });
    if (queued) return std::nullopt;
    // The pool has stopped: kept as no picture, not tried at every redraw.
    kept.done = true;
    kept.waiting.clear();
    return kept.image;
}

void MPMediaItemArtwork::keep(SizeKey key, std::shared_ptr<UIImage> image) const {
    auto& kept = kept_[key];
    kept.done = true;
    kept.image = std::move(image);
    auto waiting = std::move(kept.waiting);
    kept.waiting.clear();
    for (auto& ready : waiting) ready();
}
