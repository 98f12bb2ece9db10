#pragma once
#include <memory>
#include <optional>

#include "platform/imaging/AVURLAsset.h"
#include "platform/imaging/CMTime.h"
#include "platform/services/Error.h"
#include "platform/services/KeyValueObservation.h"

namespace platform {

enum class AVPlayerItemStatus : int64_t { Unknown = 0, ReadyToPlay = 1, Failed = 2 };

// What a player plays: an asset and the state of its preparation. The item
// becomes ready to play (or fails) on the main loop once a player took it
// and the asset's "tracks" and "playable" are known; only then is its
// duration valid. Main thread.
class AVPlayerItem : public std::enable_shared_from_this<AVPlayerItem> {
public:
    // Posted on the main thread with the item as object when a player
    // reached the item's end.
    static constexpr const char* kDidPlayToEndTimeNotification = "AVPlayerItemDidPlayToEndTimeNotification";
    static constexpr int64_t kErrorCannotDecode = -11821;

    static std::shared_ptr<AVPlayerItem> playerItemWithAsset(std::shared_ptr<AVURLAsset> asset);
    explicit AVPlayerItem(std::shared_ptr<AVURLAsset> asset) : asset_(std::move(asset)) {}

    const std::shared_ptr<AVURLAsset>& asset() const { return asset_; }
    AVPlayerItemStatus status() const { return status_; }
    const std::optional<Error>& error() const { return error_; }
    // The asset's duration while ready to play; the invalid time otherwise.
    CMTime duration() const;

    // "status", delivered at once and on every change; ends with the token.
    KeyValueObservers<AVPlayerItemStatus>::Token observeStatus(
        KeyValueObservers<AVPlayerItemStatus>::Handler handler);

private:
    friend class AVPlayer;
    // A player took the item: its status is settled on the main loop.
    void prepare();
    void settle();

    std::shared_ptr<AVURLAsset> asset_;
    AVPlayerItemStatus status_ = AVPlayerItemStatus::Unknown;
    std::optional<Error> error_;
    bool preparing_ = false;
    KeyValueObservers<AVPlayerItemStatus> statusObservers_;
};

}  // namespace platform
