#pragma once
#include <cstdint>
#include <string>

#include "media/MPMediaItemCollection.h"

// A playlist of the music library: a ".m3u" or ".m3u8" file of the library
// folder, named by its stem, holding the library's items it lists, in its
// order.
class MPMediaPlaylist : public MPMediaItemCollection {
public:
    static constexpr const char* MPMediaPlaylistPropertyPersistentID = "playlistPersistentID";
    static constexpr const char* MPMediaPlaylistPropertyName = "name";

    MPMediaPlaylist(uint64_t persistentID, std::string name, std::vector<std::shared_ptr<const MPMediaItem>> items)
        : MPMediaItemCollection(std::move(items)), persistentID_(persistentID), name_(std::move(name)) {}

    uint64_t persistentID() const { return persistentID_; }
    const std::string& name() const { return name_; }

private:
    uint64_t persistentID_;
    std::string name_;
};
