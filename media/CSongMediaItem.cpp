/*
 * Makes the rows of a song list from library items and turns a row's duration and play position
 * into text. Both times go through the same formatter, so they read alike.
 */
#include "media/CSongMediaItem.h"

#include <algorithm>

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
    // An unset position gives empty text, while a position of 0 gives " 0:00".
    if (!playingTime_) return {};
    return IMAssetExportCommunication::stringWithVedioAssetDuration(static_cast<float>(*playingTime_));
}

std::vector<std::shared_ptr<CSongMediaItem>> CSongMediaItem::songsPlayableFirst(
    const std::vector<std::shared_ptr<const MPMediaItem>>& items) {
    std::vector<std::shared_ptr<CSongMediaItem>> songs;
    songs.reserve(items.size());
    for (const auto& item : items) {
        auto song = init();
        song->setMediaItem(item);
        song->setIsPlayable(item->assetURL().has_value());
        songs.push_back(std::move(song));
    }
    // Two songs of the same kind compare as equal, which a strict ordering needs. Items A (no
    // URL), B (URL) and C (URL) come out as B, C, A.
    std::stable_sort(songs.begin(), songs.end(),
                     [](const auto& a, const auto& b) { return a->isPlayable() && !b->isPlayable(); });
    return songs;
}
