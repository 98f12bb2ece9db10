/*
 * Takes an item from unknown to ready or failed and tells the status observers. prepare() has the
 * asset load its keys if their outcome is still open, then posts settle() to the main loop.
 * settle() turns the asset's answers into an error and a status, and duration() passes on the
 * asset's value only after that went well.
 */
#include "platform/imaging/AVPlayerItem.h"

#include "platform/services/RunLoop.h"

namespace platform {

std::shared_ptr<AVPlayerItem> AVPlayerItem::playerItemWithAsset(std::shared_ptr<AVURLAsset> asset) {
    return std::make_shared<AVPlayerItem>(std::move(asset));
}

CMTime AVPlayerItem::duration() const {
    if (status_ != AVPlayerItemStatus::ReadyToPlay || !asset_) return kCMTimeInvalid;
    return asset_->duration();
}

KeyValueObservers<AVPlayerItemStatus>::Token AVPlayerItem::observeStatus(
    KeyValueObservers<AVPlayerItemStatus>::Handler handler) {
    return statusObservers_.observe(std::move(handler), status_);
}

void AVPlayerItem::prepare() {
    // preparing_ is not cleared again, so an item is prepared once however often this is called.
    if (preparing_ || status_ != AVPlayerItemStatus::Unknown) return;
    preparing_ = true;
    // Held weakly, so neither a running load nor a queued block keeps a dropped item alive; it
    // then simply never settles.
    std::weak_ptr<AVPlayerItem> weak = weak_from_this();
    auto settleOnMain = [weak] {
        RunLoop::main().post([weak] {
            if (auto item = weak.lock()) item->settle();
        });
    };
    if (!asset_) {
        settleOnMain();
        return;
    }
    // An asset whose tracks are known settles on the next turn of the main
    // loop; otherwise it loads them first.
    const auto tracks = asset_->statusOfValueForKey("tracks");
    if (tracks == AVKeyValueStatus::Loaded || tracks == AVKeyValueStatus::Failed)
        settleOnMain();
    else
        asset_->loadValuesAsynchronouslyForKeys({"tracks", "playable"}, settleOnMain);
}

void AVPlayerItem::settle() {
    if (status_ != AVPlayerItemStatus::Unknown) return;
    std::optional<Error> failure;
    if (!asset_) {
        Error e;
        e.domain = AVURLAsset::kErrorDomain;
        e.code = kErrorCannotDecode;
        e.localizedDescription = "Cannot Decode";
        failure = e;
    } else if (asset_->statusOfValueForKey("tracks", &failure) != AVKeyValueStatus::Loaded) {
        // A cancelled load is not Loaded either but gives no error, so one is made here: a failed
        // item has an error.
        if (!failure) {
            Error e;
            e.domain = AVURLAsset::kErrorDomain;
            e.code = AVURLAsset::kErrorCannotOpen;
            e.localizedDescription = "Cannot Open";
            failure = e;
        }
    } else if (!asset_->playable()) {
        Error e;
        e.domain = AVURLAsset::kErrorDomain;
        e.code = kErrorCannotDecode;
        e.localizedDescription = "Cannot Decode";
        e.localizedFailureReason = "The media cannot be played.";
        failure = e;
    }
    // Stored before the observers run, so a handler that sees Failed can already read error().
    error_ = failure;
    status_ = failure ? AVPlayerItemStatus::Failed : AVPlayerItemStatus::ReadyToPlay;
    // A handler may release the last outside reference to the item; this one keeps
    // statusObservers_ alive until changed() returns.
    auto keep = shared_from_this();
    statusObservers_.changed(status_);
}

}  // namespace platform
