#include "media/MusicLibraryReader.h"

#include <charconv>
#include <span>
#include <string_view>

#include "platform/imaging/LibavHandles.h"
#include "platform/imaging/MediaFileOpener.h"
#include "platform/services/TextUtils.h"

using namespace platform;

namespace {

constexpr const char* kAssetURLPrefix = "ipod-library://item/item.";

// A tag of the file, else of its first stream that has it (Ogg and FLAC
// keep their comments on the stream); valid UTF-8, empty when absent.
std::string tagOf(const LibavLibrary& av, const AVFormatContext* format, const char* key) {
    const AVDictionaryEntry* entry = av.av_dict_get(format->metadata, key, nullptr, 0);
    for (unsigned i = 0; !entry && i < format->nb_streams; ++i)
        entry = av.av_dict_get(format->streams[i]->metadata, key, nullptr, 0);
    if (!entry || !entry->value) return {};
    return TextUtils::makeValidUTF8(entry->value);
}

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
                                                                    std::string* why) {
    std::string reason;
    libav::FormatHandle format = MediaFileOpener::open(path, &reason);
    if (!format) {
        if (why) *why = reason;
        return std::nullopt;
    }
    const LibavLibrary& av = *LibavLibrary::get();
    bool audio = false, video = false;
    std::shared_ptr<const MPMediaItemArtwork> artwork;
    // Ogg keeps its pictures Base64-encoded in its comments, never as they are.
    const bool encodedPictures = std::string_view(format->iformat->name) == "ogg";
    for (unsigned i = 0; i < format->nb_streams; ++i) {
        const AVStream* stream = format->streams[i];
        if (stream->disposition & AV_DISPOSITION_ATTACHED_PIC) {
            const AVPacket& picture = stream->attached_pic;
            if (!artwork && picture.data && picture.size > 0)
                artwork = MPMediaItemArtwork::artworkOfFile(
                    path, std::span<const uint8_t>(picture.data, size_t(picture.size)), picture.pos, encodedPictures);
            continue;
        }
        audio |= stream->codecpar->codec_type == AVMEDIA_TYPE_AUDIO;
        video |= stream->codecpar->codec_type == AVMEDIA_TYPE_VIDEO;
    }
    if (!audio && !video) {
        if (why) *why = "The file holds no sound or picture stream.";
        return std::nullopt;
    }
    MPMediaItem::Properties p;
    p.persistentID = MPMediaItem::persistentIDOfText(relativePath);
    p.title = tagOf(av, format.get(), "title");
    if (p.title.empty()) p.title = TextUtils::makeValidUTF8(TextUtils::deletingPathExtension(TextUtils::lastPathComponent(path)));
    p.artist = tagOf(av, format.get(), "artist");
    p.albumTitle = tagOf(av, format.get(), "album");
    p.genre = tagOf(av, format.get(), "genre");
    p.composer = tagOf(av, format.get(), "composer");
    if (format->duration != AV_NOPTS_VALUE && format->duration > 0)
        p.playbackDuration = double(format->duration) / AV_TIME_BASE;
    p.mediaType = video ? MPMediaItem::MPMediaTypeMovie : MPMediaItem::MPMediaTypeMusic;
    p.assetURL = assetURL(p.persistentID, urlExtension(path, video));
    p.artwork = std::move(artwork);
    p.path = path;
    p.relativePath = relativePath;
    return p;
}
