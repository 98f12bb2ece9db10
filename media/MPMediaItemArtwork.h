#pragma once
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <span>
#include <string>
#include <utility>
#include <vector>

#include "platform/imaging/AttachedPicturePlace.h"
#include "platform/imaging/Geometry.h"

namespace platform {
class NSCache;
class UIImage;
}  // namespace platform

// The picture attached to a song file (its cover), decoded only when an
// image is asked for. A song's cover is not kept in memory: the artwork keeps
// where its bytes lie in the file and reads them again for each decode (or,
// where the file holds them encoded, opens the file again for them). The
// bytes are outside input: they are read through the image source, whose
// limits refuse a picture too large or damaged.
class MPMediaItemArtwork : public std::enable_shared_from_this<MPMediaItemArtwork> {
public:
    // Covers larger than this are not kept.
    static constexpr size_t kMaxBytes = 8 * 1024 * 1024;
    // Covers announced with more pixels than this are not kept either: a
    // cover is shown at a few dozen points, and decoding a huge one (a few
    // kilobytes can announce 10000 x 10000) would hold the screen.
    static constexpr double kMaxPixels = 4096.0 * 4096.0;
    // The decoded pictures kept for the rows, of every artwork together: a
    // few screens of both music lists at their 50-point size. Past either
    // bound the pictures used longest ago are dropped and decoded again when
    // their row shows.
    static constexpr size_t kKeptPictures = 1000;
    static constexpr uint64_t kKeptPictureBytes = 8ull * 1024 * 1024;

    // The owner's keep of decoded pictures.
    struct KeptPictures;
    static std::shared_ptr<platform::NSCache> keptPictures();

    // The artwork of the bytes, held in memory, or null when they are no
    // picture the image source reads or announce more than kMaxPixels.
    static std::shared_ptr<MPMediaItemArtwork> artworkWithData(std::vector<uint8_t> bytes);
    // The artwork of the attached picture of the song file at the path:
    // `picture` is its bytes as the media library read them now, checked as
    // artworkWithData checks them and then let go; `readAt` is where the
    // library read them in the file (-1 when it does not tell). `encoded`
    // tells that the container keeps pictures encoded, so they are not
    // looked for in the file.
    static std::shared_ptr<MPMediaItemArtwork> artworkOfFile(const std::string& path, std::span<const uint8_t> picture,
                                                             int64_t readAt, bool encoded);
    // The artwork of the attached picture of the song file at the path whose
    // bytes were just read at the place (so it is not looked for again),
    // checked as artworkWithData checks them and then let go.
    static std::shared_ptr<MPMediaItemArtwork> artworkAtPlace(const std::string& path, std::span<const uint8_t> picture,
                                                              platform::AttachedPicturePlace place);

    // The picture's upright size in pixels.
    platform::Size bounds() const { return bounds_; }
    // Where the cover's bytes lie in its file; none for bytes held in
    // memory, or a cover the file holds encoded.
    const std::optional<platform::AttachedPicturePlace>& place() const { return place_; }
    // The picture drawn upright to fit the size, its proportions kept
    // (enlarged when smaller); null when it cannot be read or decoded.
    std::shared_ptr<platform::UIImage> imageWithSize(platform::Size size) const;
    // imageWithSize decoded on a thumbnail thread and kept in keptPictures():
    // the kept picture, or null when it did not decode (not tried again);
    // absent while the decode runs, and then `ready` runs on the main thread
    // when it ends. A picture dropped from the keep is decoded again when
    // asked. Main thread only; the artwork must be held by a shared_ptr.
    std::optional<std::shared_ptr<platform::UIImage>> keptImageWithSize(platform::Size size,
                                                                        std::function<void()> ready) const;

    MPMediaItemArtwork(std::vector<uint8_t> bytes, std::string path, std::optional<platform::AttachedPicturePlace> place,
                       platform::Size bounds);

private:
    using SizeKey = std::pair<long, long>;
    // The bounds of a picture the image source reads; none when it reads no
    // picture there or one past the bounds.
    static std::optional<platform::Size> checkedBounds(std::span<const uint8_t> bytes);
    // The picture's bytes: the ones held, else read from the file.
    std::optional<std::vector<uint8_t>> pictureBytes() const;
    std::string keptKey(SizeKey key) const;
    void keep(SizeKey key, std::shared_ptr<platform::UIImage> image) const;

    const std::vector<uint8_t> bytes_;
    const std::string path_;
    const std::optional<platform::AttachedPicturePlace> place_;
    const platform::Size bounds_;
    // Names the artwork's pictures in the keep, never reused.
    const uint64_t serial_;
    // Touched on the main thread only: the decodes running, with what waits
    // for each, and the sizes that did not decode.
    mutable std::map<SizeKey, std::vector<std::function<void()>>> decoding_;
    mutable std::set<SizeKey> undecodable_;
};
