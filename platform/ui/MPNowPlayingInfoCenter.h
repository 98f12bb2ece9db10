#pragma once
#include <memory>
#include <optional>

#include "platform/services/PlistValue.h"

namespace platform {

// What the system shows of the song that plays (lock screen, control
// centre): it records the dictionary it was given. Kept by the current
// instance owner. Main thread.
class MPNowPlayingInfoCenter {
public:
    static constexpr const char* kAlbumTitle = "MPMediaItemPropertyAlbumTitle";
    static constexpr const char* kArtist = "MPMediaItemPropertyArtist";
    static constexpr const char* kPlaybackDuration = "MPMediaItemPropertyPlaybackDuration";
    static constexpr const char* kArtwork = "MPMediaItemPropertyArtwork";

    static std::shared_ptr<MPNowPlayingInfoCenter> defaultCenter();

    const std::optional<PlistValue::Dictionary>& nowPlayingInfo() const { return info_; }
    void setNowPlayingInfo(std::optional<PlistValue::Dictionary> info) { info_ = std::move(info); }

private:
    std::optional<PlistValue::Dictionary> info_;
};

}  // namespace platform
