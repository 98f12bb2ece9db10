#pragma once
#include <cstdint>
#include <memory>
#include <optional>
#include <string>

#include "media/MPMediaItemArtwork.h"

// One song or video of the music library. Made by the library's scan (or by
// a test, for an entry whose file is not on the device) and not changed
// afterwards, so any thread may read it.
class MPMediaItem {
public:
    // Property names, as the screens name what they read.
    static constexpr const char* MPMediaItemPropertyPersistentID = "persistentID";
    static constexpr const char* MPMediaItemPropertyAlbumPersistentID = "albumPersistentID";
    static constexpr const char* MPMediaItemPropertyArtistPersistentID = "artistPersistentID";
    static constexpr const char* MPMediaItemPropertyComposerPersistentID = "composerPersistentID";
    static constexpr const char* MPMediaItemPropertyGenrePersistentID = "genrePersistentID";
    static constexpr const char* MPMediaItemPropertyTitle = "title";
    static constexpr const char* MPMediaItemPropertyAlbumTitle = "albumTitle";
    static constexpr const char* MPMediaItemPropertyArtist = "artist";
    static constexpr const char* MPMediaItemPropertyComposer = "composer";
    static constexpr const char* MPMediaItemPropertyGenre = "genre";
    static constexpr const char* MPMediaItemPropertyAssetURL = "assetURL";
    static constexpr const char* MPMediaItemPropertyMediaType = "mediaType";
    static constexpr const char* MPMediaItemPropertyPlaybackDuration = "playbackDuration";
    static constexpr const char* MPMediaItemPropertyArtwork = "artwork";

    // Media types: any bit of MPMediaTypeAnyVideo marks a video.
    static constexpr uint64_t MPMediaTypeMusic = 1;
    static constexpr uint64_t MPMediaTypeMovie = 1 << 8;
    static constexpr uint64_t MPMediaTypeAnyVideo = 0xff00;

    struct Properties {
        uint64_t persistentID = 0;
        std::string title;
        std::string albumTitle;
        std::string artist;
        std::string composer;
        std::string genre;
        double playbackDuration = 0.0;
        uint64_t mediaType = MPMediaTypeMusic;
        // "ipod-library://item/item.EXT?id=N"; none for an entry whose file
        // is not on the device.
        std::optional<std::string> assetURL;
        std::shared_ptr<const MPMediaItemArtwork> artwork;
        // The file the item was read from (empty without one), and the
        // path below the library folder its id was made from.
        std::string path;
        std::string relativePath;
    };

    explicit MPMediaItem(Properties properties);

    uint64_t persistentID() const { return p_.persistentID; }
    uint64_t albumPersistentID() const { return albumID_; }
    uint64_t artistPersistentID() const { return artistID_; }
    uint64_t composerPersistentID() const { return composerID_; }
    uint64_t genrePersistentID() const { return genreID_; }
    const std::string& title() const { return p_.title; }
    const std::string& albumTitle() const { return p_.albumTitle; }
    const std::string& artist() const { return p_.artist; }
    const std::string& composer() const { return p_.composer; }
    const std::string& genre() const { return p_.genre; }
    double playbackDuration() const { return p_.playbackDuration; }
    uint64_t mediaType() const { return p_.mediaType; }
    bool isVideo() const { return (p_.mediaType & MPMediaTypeAnyVideo) != 0; }
    const std::optional<std::string>& assetURL() const { return p_.assetURL; }
    const std::shared_ptr<const MPMediaItemArtwork>& artwork() const { return p_.artwork; }
    const std::string& path() const { return p_.path; }
    const std::string& relativePath() const { return p_.relativePath; }

    // The value of one of the id properties above; none for any other name.
    std::optional<uint64_t> persistentIDForProperty(const std::string& property) const;
    // The value of one of the text properties above (title, album title,
    // artist, composer, genre); none for any other name.
    std::optional<std::string> textForProperty(const std::string& property) const;

    // An id never 0, made from a text (FNV-1a of the text): the item ids
    // from the path below the library folder, the group ids from the
    // group's text, each kind with its own prefix.
    static uint64_t persistentIDOfText(const std::string& text);

private:
    Properties p_;
    uint64_t albumID_ = 0;
    uint64_t artistID_ = 0;
    uint64_t composerID_ = 0;
    uint64_t genreID_ = 0;
};
