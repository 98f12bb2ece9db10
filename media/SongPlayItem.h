#pragma once
#include <cstdint>
#include <memory>
#include <optional>
#include <string>

// One song of the background player's list: its asset URL in the music
// library (none when the library gives none) and the library item's
// persistent id.
class SongPlayItem {
public:
    std::optional<std::string> songURL;
    std::optional<uint64_t> songItemID;

    std::shared_ptr<SongPlayItem> mcopy() const { return std::make_shared<SongPlayItem>(*this); }
    // Both ids equal (an entry without an id equals nothing) and both URLs.
    bool isEqualTo(const SongPlayItem& other) const {
        return songItemID && other.songItemID && *songItemID == *other.songItemID && songURL == other.songURL;
    }
    bool hasSource() const { return songURL.has_value(); }
};
