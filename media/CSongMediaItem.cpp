#include "media/CSongMediaItem.h"

#include "media/IMAssetExportCommunication.h"

std::string CSongMediaItem::mediaName() const { return mediaItem_ ? mediaItem_->title() : std::string(); }

std::optional<std::string> CSongMediaItem::mediaDetailStr() const {
    if (!mediaItem_ || mediaItem_->artist().empty()) return std::nullopt;
    return mediaItem_->artist();
}

double CSongMediaItem::mediaDurationNum() const { return mediaItem_ ? mediaItem_->playbackDuration() : 0.0; }

std::string CSongMediaItem::mediaDurationNumString() const {
    return IMAssetExportCommunication::stringWithVedioAssetDuration(static_cast<float>(mediaDurationNum()));
}

std::string CSongMediaItem::mediaPlayingTimeNumString() const {
    if (!playingTime_) return {};
    return IMAssetExportCommunication::stringWithVedioAssetDuration(static_cast<float>(*playingTime_));
}
