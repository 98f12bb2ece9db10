/*
 * Ties one media player to the viewer hub in both directions. A kind's factory calls make, which
 * builds the player and the child around it, and the hub then drives the player through the child.
 * Playback and tap events travel back through the delegate methods. The hub is held weakly, so
 * each event locks it first and is dropped when the hub has gone.
 */
#include "media/CMediaReaderChild.h"

std::shared_ptr<CReaderChild> CMediaReaderChild::make(const CGReaderViewController::Hub& hub, const std::string& path,
                                                      bool isVideo) {
    auto player = CMediaPlayerViewController::init();
    player->setURL(path);
    // The child owns the player and the player gets only weak references back, so the two do not
    // keep each other alive. The delegates need a finished shared child and are therefore set
    // after this line.
    auto child = std::make_shared<CMediaReaderChild>(hub, player);
    player->setPlaybackDelegate(std::weak_ptr<CMediaPlayerPlaybackDelegate>(child));
    player->setVideoViewDelegate(std::weak_ptr<CMediaPlayerViewDelegate>(child));
    if (isVideo) player->setIsVideo(true);
    return child;
}

namespace {
// The factory captures only the video flag. The path is read from the opening when a child is
// made, so one kind serves many files.
CReaderKind playedKind(int32_t type, std::string name, std::vector<std::string> extensions, bool isVideo) {
    return {.type = type,
            .name = std::move(name),
            .extensions = std::move(extensions),
            .make = [isVideo](const CReaderKind::Hub& hub,
                              const CReaderOpening& opening) {
                return CMediaReaderChild::make(hub, opening.currentFile(), isVideo);
            },
            .plays = true};
}
}  // namespace

CReaderKind CMediaReaderChild::videoKind() {
    return playedKind(CGReaderViewController::kTypeVideo, "video", {"3gp", "mov", "m4v", "mp4"}, true);
}

CReaderKind CMediaReaderChild::audioKind() {
    return playedKind(CGReaderViewController::kTypeAudio, "audio", {"mp3", "m4a", "caf", "aiff", "aif", "aifc", "wav"},
                      false);
}

void CMediaReaderChild::playerPlaybackBeginPlay(CMediaPlayerViewController&) {
    if (auto hub = hub_.lock()) hub->playerPlaybackBeginPlay();
}

void CMediaReaderChild::playerPlaybackEndPlayAndNextDurationIndex(CMediaPlayerViewController&, int64_t step) {
    if (auto hub = hub_.lock()) hub->playerPlaybackEndPlayAndNextDurationIndex(step);
}

void CMediaReaderChild::playerPlaybackLoadFailed(CMediaPlayerViewController&, const platform::Error& error) {
    if (auto hub = hub_.lock()) hub->playerPlaybackLoadFailed(error);
}

// The hub takes plain seconds: a time of 300 at a timescale of 600 arrives as 0.5.
void CMediaReaderChild::playerPlaybackAtTime(CMediaPlayerViewController&, const platform::CMTime& time) {
    if (auto hub = hub_.lock()) hub->playerPlaybackAtTime(platform::CMTimeGetSeconds(time));
}

void CMediaReaderChild::playerPlaybackEndScrubing(CMediaPlayerViewController&) {
    if (auto hub = hub_.lock()) hub->playerPlaybackEndScrubing();
}

void CMediaReaderChild::VideoViewSingleTapped(CMediaPlayerViewController&) {
    if (auto hub = hub_.lock()) hub->VideoViewSingleTapped();
}

void CMediaReaderChild::AudioViewDoubleTapped(CMediaPlayerViewController&) {
    if (auto hub = hub_.lock()) hub->AudioViewDoubleTapped();
}
