/*
 * Turns a song's cover into decoded pictures at the sizes asked for. The factories check the
 * encoded bytes once and record the upright size; after that an artwork holds the bytes, a place
 * in the file or just the path, and pictureBytes chooses among these for each decode.
 * keptImageWithSize asks the shared cache, then the failed sizes, then the running decodes, before
 * it submits work to the thumbnail pool. The result comes back through the main run loop to
 * keep(), which fills the cache and calls whoever waited.
 */
#include "media/MPMediaItemArtwork.h"

#include <algorithm>
#include <atomic>
#include <cmath>

#include "core/CFileObject.h"
#include "platform/imaging/ImageOrientation.h"
#include "platform/imaging/ImageSource.h"
#include "platform/imaging/MediaFileOpener.h"
#include "platform/imaging/NSCache.h"
#include "platform/imaging/UIImage.h"
#include "platform/services/InstanceOwner.h"
#include "platform/services/MainThread.h"
#include "platform/services/OwnedHandle.h"
#include "platform/services/RunLoop.h"
#include "platform/services/WorkerPool.h"
#include "platform/services/WorkerThread.h"

using namespace platform;

namespace {

// Relaxed order is enough: the counter has to give distinct numbers, and no other data is
// published through it.
std::atomic<uint64_t> gNextSerial{1};

// The first attached picture of the song file as the media probe found it
// (its place in the file, read through the descriptor the probe read, or
// its bytes); none when it has none within the bounds.
std::optional<std::vector<uint8_t>> attachedPictureOf(const std::string& path) {
    int admitted = -1;
    const MediaProbeAnswer answer = MediaFileOpener::probe(path, &admitted);
    // Owned before the first return, so that the early exits below do not leak the descriptor.
    const UniqueFd file(admitted);
    if (!answer.opened || (!answer.hasCoverPlace() && answer.coverBytes.empty())) return std::nullopt;
    // Both forms of the answer are measured before readCover, so an oversized cover is refused
    // before it is read out of the file.
    if (answer.coverBytes.size() > MPMediaItemArtwork::kMaxBytes || answer.coverLength > MPMediaItemArtwork::kMaxBytes)
        return std::nullopt;
    auto picture = answer.readCover(file.get());
    if (picture.empty()) return std::nullopt;
    return picture;
}

}  // namespace

// InstanceOwner::shared is asked by type, so the cache is wrapped in a type of its own rather than
// asked for as a plain NSCache.
struct MPMediaItemArtwork::KeptPictures {
    std::shared_ptr<NSCache> cache;
};

std::shared_ptr<NSCache> MPMediaItemArtwork::keptPictures() {
    return InstanceOwner::shared<KeptPictures>([] {
               return std::make_shared<KeptPictures>(KeptPictures{NSCache::create(kKeptPictures, kKeptPictureBytes)});
           })
        ->cache;
}

MPMediaItemArtwork::MPMediaItemArtwork(std::vector<uint8_t> bytes, std::string path,
                                       std::optional<AttachedPicturePlace> place, Size bounds)
    : bytes_(std::move(bytes)),
      path_(std::move(path)),
      place_(std::move(place)),
      bounds_(bounds),
      serial_(gNextSerial.fetch_add(1, std::memory_order_relaxed)) {}

// Works from the properties of the first image and asks for no pixels. A sideways orientation
// swaps the sides: 600 x 400 stored sideways gives bounds of 400 x 600.
std::optional<Size> MPMediaItemArtwork::checkedBounds(std::span<const uint8_t> bytes) {
    if (bytes.empty() || bytes.size() > kMaxBytes) return std::nullopt;
    auto source = ImageSource::createWithData(std::vector<uint8_t>(bytes.begin(), bytes.end()));
    if (!source || source->count() == 0) return std::nullopt;
    const auto info = source->propertiesAtIndex(0);
    if (!info) return std::nullopt;
    const bool sideways = orientationIsSideways(info->orientation);
    const Size bounds{double(sideways ? info->pixelHeight : info->pixelWidth),
                      double(sideways ? info->pixelWidth : info->pixelHeight)};
    // The product is taken in double, so large announced sides cannot overflow it: 10000 x 10000
    // is 100000000, past the limit of 16777216.
    if (bounds.width * bounds.height > kMaxPixels) return std::nullopt;
    return bounds;
}

std::shared_ptr<MPMediaItemArtwork> MPMediaItemArtwork::artworkWithData(std::vector<uint8_t> bytes) {
    const auto bounds = checkedBounds(bytes);
    if (!bounds) return nullptr;
    return std::make_shared<MPMediaItemArtwork>(std::move(bytes), std::string(), std::nullopt, *bounds);
}

std::shared_ptr<MPMediaItemArtwork> MPMediaItemArtwork::artworkOfFile(const std::string& path,
                                                                      std::span<const uint8_t> picture, int64_t readAt,
                                                                      bool encoded) {
    const auto bounds = checkedBounds(picture);
    if (!bounds) return nullptr;
    // Without a place, be it that the cover is encoded or that locate finds none, pictureBytes
    // probes the file again at each decode.
    auto place = encoded ? std::nullopt : AttachedPicturePlace::locate(path, picture, readAt);
    return std::make_shared<MPMediaItemArtwork>(std::vector<uint8_t>(), path, std::move(place), *bounds);
}

std::shared_ptr<MPMediaItemArtwork> MPMediaItemArtwork::artworkAtPlace(const std::string& path,
                                                                       std::span<const uint8_t> picture,
                                                                       AttachedPicturePlace place) {
    const auto bounds = checkedBounds(picture);
    if (!bounds) return nullptr;
    return std::make_shared<MPMediaItemArtwork>(std::vector<uint8_t>(), path, std::move(place), *bounds);
}

// Held bytes are returned as a copy, because imageWithSize moves the result into the image source
// while the artwork needs its own for the next decode.
std::optional<std::vector<uint8_t>> MPMediaItemArtwork::pictureBytes() const {
    if (!bytes_.empty()) return bytes_;
    if (path_.empty()) return std::nullopt;
    if (place_) return place_->readFrom(path_);
    return attachedPictureOf(path_);
}

std::shared_ptr<UIImage> MPMediaItemArtwork::imageWithSize(Size size) const {
    // Also keeps the divisions below from dividing by zero, as checkedBounds does not refuse a
    // side of 0.
    if (size.width < 1 || size.height < 1 || bounds_.width < 1 || bounds_.height < 1) return nullptr;
    // The smaller ratio makes both sides fit: a 600 x 400 cover asked for at 50 x 50 is scaled by
    // 1/12 and becomes 50 x 33.
    const double scale = std::min(size.width / bounds_.width, size.height / bounds_.height);
    // A very long, thin cover keeps at least one pixel: 2000 x 10 in 50 x 50 would otherwise round
    // to a height of 0.
    const int width = std::max(1, int(std::lround(bounds_.width * scale)));
    const int height = std::max(1, int(std::lround(bounds_.height * scale)));
    auto bytes = pictureBytes();
    if (!bytes) return nullptr;
    auto source = ImageSource::createWithData(std::move(*bytes));
    if (!source) return nullptr;
    // Decoded no larger than needed, then drawn at the fitted size.
    auto upright = source->createThumbnailAtIndex(0, std::max(width, height));
    if (!upright) return nullptr;
    // The thumbnail was bounded by the longer side alone, so it can differ from the fitted size;
    // one that matches skips the second drawing.
    if (upright->width() == width && upright->height() == height) return UIImage::imageWithCGImage(upright);
    auto drawn = drawUpright(*upright, UIImageOrientationUp, width, height);
    return drawn ? UIImage::imageWithCGImage(drawn) : nullptr;
}

// For example "artwork 7 50x50". The serial keeps two artworks of the same size apart in the
// shared cache.
std::string MPMediaItemArtwork::keptKey(SizeKey key) const {
    return "artwork " + std::to_string(serial_) + " " + std::to_string(key.first) + "x" + std::to_string(key.second);
}

std::optional<std::shared_ptr<UIImage>> MPMediaItemArtwork::keptImageWithSize(Size size,
                                                                             std::function<void()> ready) const {
    QUILL_MAIN_THREAD("MPMediaItemArtwork");
    // Sizes that round alike share one entry and one decode: 49.6 and 50.2 both become 50.
    const SizeKey key{std::lround(size.width), std::lround(size.height)};
    if (auto kept = keptPictures()->objectForKey(keptKey(key))) return kept;
    // A null picture inside the optional means that none will come; an empty optional means that
    // the decode still runs.
    if (undecodable_.count(key)) return std::shared_ptr<UIImage>();
    // Inserts a waiting list only when no decode of this size runs. Later callers add their ready
    // to the same list and submit nothing.
    auto [decoding, first] = decoding_.try_emplace(key);
    if (ready) decoding->second.push_back(std::move(ready));
    if (!first) return std::nullopt;
    // On the thumbnail threads, as the file and photo grids decode; the
    // decode leases its memory from the process's decode budget inside the
    // image source, and stops when the pool is stopped (the application's end).
    std::shared_ptr<const MPMediaItemArtwork> self = shared_from_this();
    const bool queued = CFileObject::thumbnailPool().submit([self, key, size] {
        auto image = self->imageWithSize(size);
        if (WorkerThread::currentIsCancelled()) return;
        // Only a weak hold goes to the main loop: if the artwork is gone by then, the picture is
        // dropped and no callback runs.
        std::weak_ptr<const MPMediaItemArtwork> weak = self;
        RunLoop::main().post([weak, key, image = std::move(image)] {
            if (auto artwork = weak.lock()) artwork->keep(key, image);
        });
    });
    if (queued) return std::nullopt;
    // The pool has stopped: kept as no picture, not tried at every redraw.
    decoding_.erase(key);
    undecodable_.insert(key);
    // ready went away with the decoding_ entry and is not called; the caller learns the outcome
    // from this return.
    return std::shared_ptr<UIImage>();
}

void MPMediaItemArtwork::keep(SizeKey key, std::shared_ptr<UIImage> image) const {
    const auto kept = keptPictures();
    const std::string name = keptKey(key);
    if (image) kept->setObjectForKey(image, name);
    // A picture the keep refuses (larger than all of it) counts as none, so
    // that what waits for it does not ask for it again and again.
    if (!kept->objectForKey(name)) undecodable_.insert(key);
    auto found = decoding_.find(key);
    if (found == decoding_.end()) return;
    // The list is taken out and its entry erased before the callbacks run, since a callback may
    // call keptImageWithSize and change decoding_ under the iterator, or join a decode that has
    // already ended.
    auto waiting = std::move(found->second);
    decoding_.erase(found);
    for (auto& ready : waiting) ready();
}
