#pragma once
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "media/MPMediaItem.h"

// One song of the song list: the library item, whether it can be played
// (it has an asset URL), and the row's flags. Made on a worker while the list
// is built, then used on the main thread only.
class CSongMediaItem {
public:
    static std::shared_ptr<CSongMediaItem> init() { return std::make_shared<CSongMediaItem>(); }
    // The songs of the items, playable first (a stable sort keeps the
    // items' order among equals).
    static std::vector<std::shared_ptr<CSongMediaItem>> songsPlayableFirst(
        const std::vector<std::shared_ptr<const MPMediaItem>>& items);

    const std::shared_ptr<const MPMediaItem>& mediaItem() const { return mediaItem_; }
    void setMediaItem(std::shared_ptr<const MPMediaItem> item) { mediaItem_ = std::move(item); }
    bool isPlayable() const { return isPlayable_; }
    void setIsPlayable(bool playable) { isPlayable_ = playable; }
    bool isPlaying() const { return isPlaying_; }
    void setIsPlaying(bool playing) { isPlaying_ = playing; }
    const std::optional<double>& playingTime() const { return playingTime_; }
    void setPlayingTime(std::optional<double> seconds) { playingTime_ = seconds; }
    bool isClicked() const { return isClicked_; }
    void setIsClicked(bool clicked) { isClicked_ = clicked; }
    bool isSelected() const { return isSelected_; }
    void setIsSelected(bool selected) { isSelected_ = selected; }

    // The title; empty without an item.
    std::string mediaName() const;
    // The artist; none when it is missing or empty.
    std::optional<std::string> mediaDetailStr() const;
    // The duration in seconds.
    double mediaDurationNum() const;
    std::string mediaDurationNumString() const;
    // The play position as the duration text; empty without one.
    std::string mediaPlayingTimeNumString() const;

private:
    std::shared_ptr<const MPMediaItem> mediaItem_;
    bool isPlayable_ = false;
    bool isPlaying_ = false;
    std::optional<double> playingTime_;
    bool isClicked_ = false;
    bool isSelected_ = false;
};
