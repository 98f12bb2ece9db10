#pragma once
#include <memory>
#include <string>

#include "platform/imaging/AVPlayer.h"

namespace platform {

// The layer that shows a player's video. Headless: it records the player
// and how the picture fills it.
class AVPlayerLayer {
public:
    static constexpr const char* kVideoGravityResizeAspect = "AVLayerVideoGravityResizeAspect";
    static constexpr const char* kVideoGravityResizeAspectFill = "AVLayerVideoGravityResizeAspectFill";
    static constexpr const char* kVideoGravityResize = "AVLayerVideoGravityResize";

    const std::shared_ptr<AVPlayer>& player() const { return player_; }
    void setPlayer(std::shared_ptr<AVPlayer> player) { player_ = std::move(player); }
    const std::string& videoGravity() const { return gravity_; }
    void setVideoGravity(std::string gravity) { gravity_ = std::move(gravity); }
    // Ready once its player's item is ready to play.
    bool isReadyForDisplay() const {
        return player_ && player_->currentItem() && player_->currentItem()->status() == AVPlayerItemStatus::ReadyToPlay;
    }

private:
    std::shared_ptr<AVPlayer> player_;
    std::string gravity_ = kVideoGravityResizeAspect;
};

}  // namespace platform
