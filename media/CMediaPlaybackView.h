#pragma once
#include <memory>
#include <string>

#include "platform/ui/AVPlayerLayer.h"
#include "platform/ui/UIView.h"

// The view that shows a player's video through its player layer; the
// player screens put their taps on it.
class CMediaPlaybackView : public platform::UIView {
public:
    using UIView::UIView;

    platform::AVPlayerLayer& playerLayer() { return layer_; }
    const std::shared_ptr<platform::AVPlayer>& player() const { return layer_.player(); }
    void setPlayer(std::shared_ptr<platform::AVPlayer> player) { layer_.setPlayer(std::move(player)); }
    void setVideoFillMode(const std::string& mode) { layer_.setVideoGravity(mode); }
    bool readyForDisplay() const { return layer_.isReadyForDisplay(); }

    // What the screen's text says the view shows: a kind ("Song", "Video")
    // and the file's name. Nothing is said while no kind is set.
    void setShownMedia(std::string kind, std::string name);
    void describeSelf(platform::ScreenDescription& description) const override;

private:
    platform::AVPlayerLayer layer_;
    std::string shownKind_;
    std::string shownName_;
};
