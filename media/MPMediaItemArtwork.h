#pragma once
#include <cstdint>
#include <memory>
#include <vector>

#include "platform/imaging/Geometry.h"

namespace platform {
class UIImage;
}

// The picture attached to a song file (its cover), kept as the file's bytes
// and decoded only when an image is asked for. The bytes are outside input:
// they are read through the image source, whose limits refuse a picture too
// large or damaged.
class MPMediaItemArtwork {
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

    MPMediaItemArtwork(std::vector<uint8_t> bytes, platform::Size bounds)
        : bytes_(std::move(bytes)), bounds_(bounds) {}

private:
    std::vector<uint8_t> bytes_;
    platform::Size bounds_;
};
