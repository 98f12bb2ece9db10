#include "media/MusicLibraryReader.h"

#include <charconv>

#include "platform/imaging/AttachedPicturePlace.h"
#include "platform/imaging/MediaFileOpener.h"
#include "platform/services/OwnedHandle.h"
#include "platform/services/TextUtils.h"

using namespace platform;

namespace {

constexpr const char* kAssetURLPrefix = "ipod-library://item/item.";

// The extension of the asset URL: the file's own where it is one of the
// known ones, else by what the file holds.
std::string urlExtension(const std::string& path, bool video) {
    const std::string ext = TextUtils::asciiLowercase(TextUtils::pathExtension(path));
    if (ext == "mp3" || ext == "wav" || ext == "mov" || ext == "m4v" || ext == "m4a") return ext;
    if (ext == "aif" || ext == "aiff" || ext == "aifc") return "aif";
    return video ? "m4v" : "m4a";
}

}  // namespace

std::string MusicLibraryReader::assetURL(uint64_t persistentID, const std::string& extension) {
    return kAssetURLPrefix + extension + "?id=" + std::to_string(persistentID);
}

std::optional<uint64_t> MusicLibraryReader::persistentIDOfAssetURL(const std::string& url) {
    const std::string_view prefix = kAssetURLPrefix;
    if (url.compare(0, prefix.size(), prefix) != 0) return std::nullopt;
    const size_t query = url.find("?id=", prefix.size());
    if (query == std::string::npos) return std::nullopt;
    const std::string_view extension(url.data() + prefix.size(), query - prefix.size());
    if (!TextUtils::isOneOf(extension, {"mp3", "m4a", "wav", "aif", "m4v", "mov"})) return std::nullopt;
    const char* first = url.data() + query + 4;
    const char* last = url.data() + url.size();
    if (first == last || *first < '0' || *first > '9') return std::nullopt;
    uint64_t id = 0;
    const auto [end, error] = std::from_chars(first, last, id);
    if (error != std::errc() || end != last || id == 0) return std::nullopt;
    return id;
}

std::optional<MPMediaItem::Properties> MusicLibraryReader::readItem(const std::string& path,
                                                                    const std::string& relativePath,
                                                                    std::string* why, bool* again) {
    // What the media probe read of the file; the cover is read here, from
    // its place in the same file.
    int opened = -1;
    const MediaProbeAnswer answer = MediaFileOpener::probe(path, &opened);
    const UniqueFd file(opened);
    if (again) *again = answer.again;
    if (!answer.opened) {
        if (why) *why = answer.reason;
        return std::nullopt;
    }
    if (!answer.audio && !answer.video) {
        if (why) *why = "The file holds no sound or picture stream.";
        return std::nullopt;
    }
    MPMediaItem::Properties p;
    p.persistentID = MPMediaItem::persistentIDOfText(relativePath);
    p.title = TextUtils::makeValidUTF8(answer.title);
    if (p.title.empty()) p.title = TextUtils::makeValidUTF8(TextUtils::deletingPathExtension(TextUtils::lastPathComponent(path)));
    p.artist = TextUtils::makeValidUTF8(answer.artist);
    p.albumTitle = TextUtils::makeValidUTF8(answer.album);
    p.genre = TextUtils::makeValidUTF8(answer.genre);
    p.composer = TextUtils::makeValidUTF8(answer.composer);
    if (answer.durationMicroseconds > 0) p.playbackDuration = double(answer.durationMicroseconds) / 1e6;
    p.mediaType = answer.video ? MPMediaItem::MPMediaTypeMovie : MPMediaItem::MPMediaTypeMusic;
    p.assetURL = assetURL(p.persistentID, urlExtension(path, answer.video));
    // The cover's bytes, read through the same descriptor from the place
    // the probe found them at (or copied out of a tag that keeps them
    // otherwise), are checked and let go: the artwork keeps their place.
    // Ogg keeps its pictures Base64-encoded in its comments, never as they
    // are.
    const auto cover = answer.readCover(file.get());
    const auto place = answer.hasCoverPlace() && !cover.empty()
                           ? AttachedPicturePlace::at(file.get(), uint64_t(answer.coverOffset), answer.coverLength)
                           : std::nullopt;
    if (place)
        p.artwork = MPMediaItemArtwork::artworkAtPlace(path, cover, *place);
    else if (!cover.empty())
        p.artwork = MPMediaItemArtwork::artworkOfFile(path, cover, -1, answer.container == "ogg");
    p.path = path;
    p.relativePath = relativePath;
    return p;
}
