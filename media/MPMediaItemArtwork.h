#pragma once
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <utility>
#include <vector>

#include "platform/imaging/Geometry.h"

namespace platform {
class UIImage;
}

// The picture attached to a song file (its cover), kept as the file's bytes
// and decoded only when an image is asked for. The bytes are outside input:
// they are read through the image source, whose limits refuse a picture too
// large or damaged.
class MPMediaItemArtwork : public std::enable_shared_from_this<MPMediaItemArtwork> {
public:
    // Covers larger than this are not kept.
    static constexpr size_t kMaxBytes = 8 * 1024 * 1024;
    // Covers announced with more pixels than this are not kept either: a
    // cover is shown at a few dozen points, and decoding a huge one (a few
    // kilobytes can announce 10000 x 10000) would hold the screen.
    static constexpr double kMaxPixels = 4096.0 * 4096.0;

    // The artwork of the bytes, or null when they are no picture the image
    // source reads or announce more than kMaxPixels.
    static std::shared_ptr<MPMediaItemArtwork> artworkWithData(std::vector<uint8_t> bytes);

    // The picture's upright size in pixels.
    platform::Size bounds() const { return bounds_; }
    // The picture drawn upright to fit the size, its proportions kept
    // (enlarged when smaller); null when it cannot be decoded.
    std::shared_ptr<platform::UIImage> imageWithSize(platform::Size size) const;
    // imageWithSize decoded once per size on a thumbnail thread and kept:
    // the kept picture (null when it does not decode) once the decode has
    // ended; absent while it runs, and then `ready` runs on the main thread
    // when it ends. Main thread only; the artwork must be held by a
    // shared_ptr.
    std::optional<std::shared_ptr<platform::UIImage>> keptImageWithSize(platform::Size size,
                                                                        std::function<void()> ready) const;

    MPMediaItemArtwork(std::vector<uint8_t> bytes, platform::Size bounds)
        : bytes_(std::move(bytes)), bounds_(bounds) {}

private:
    using SizeKey = std::pair<long, long>;
    struct Kept {
        bool done = false;
        std::shared_ptr<platform::UIImage> image;
        std::vector<std::function<void()>> waiting;
    };
    void keep(SizeKey key, std::shared_ptr<platform::UIImage> image) const;

    std::vector<uint8_t> bytes_;
    platform::Size bounds_;
    // The decodes asked for, by size; touched on the main thread only.
    mutable std::map<SizeKey, Kept> kept_;
};
