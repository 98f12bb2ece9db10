/*
 * Builds a media item's group ids once from its texts, then answers lookups by property name with
 * a chain of comparisons, giving nullopt for names of the other kind.
 */
#include "media/MPMediaItem.h"

// The ids read p_, not the moved-from parameter, which relies on p_ being declared first. The
// prefixes keep an album and an artist of the same name apart, and items with equal album titles
// share an album id.
MPMediaItem::MPMediaItem(Properties properties)
    : p_(std::move(properties)),
      albumID_(persistentIDOfText("album:" + p_.albumTitle)),
      artistID_(persistentIDOfText("artist:" + p_.artist)),
      composerID_(persistentIDOfText("composer:" + p_.composer)),
      genreID_(persistentIDOfText("genre:" + p_.genre)) {}

uint64_t MPMediaItem::persistentIDOfText(const std::string& text) {
    uint64_t hash = 0xcbf29ce484222325ull;
    for (unsigned char c : text) {
        hash ^= c;
        hash *= 0x100000001b3ull;
    }
    // The product wraps modulo 2^64 and could end at 0, which is replaced by 1.
    return hash == 0 ? 1 : hash;
}

std::optional<uint64_t> MPMediaItem::persistentIDForProperty(const std::string& property) const {
    if (property == MPMediaItemPropertyPersistentID) return persistentID();
    if (property == MPMediaItemPropertyAlbumPersistentID) return albumID_;
    if (property == MPMediaItemPropertyArtistPersistentID) return artistID_;
    if (property == MPMediaItemPropertyComposerPersistentID) return composerID_;
    if (property == MPMediaItemPropertyGenrePersistentID) return genreID_;
    return std::nullopt;
}

std::optional<std::string> MPMediaItem::textForProperty(const std::string& property) const {
    if (property == MPMediaItemPropertyTitle) return p_.title;
    if (property == MPMediaItemPropertyAlbumTitle) return p_.albumTitle;
    if (property == MPMediaItemPropertyArtist) return p_.artist;
    if (property == MPMediaItemPropertyComposer) return p_.composer;
    if (property == MPMediaItemPropertyGenre) return p_.genre;
    return std::nullopt;
}
