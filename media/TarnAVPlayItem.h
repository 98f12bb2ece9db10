#pragma once
#include <cstdint>
#include <memory>
#include <string>

#include "platform/imaging/AVPlayerItem.h"

// One entry of the play-list player: its index among the URL entries, its
// URL, and the player item made when it was last prepared. The entry also
// holds that item's observations, so they end with the item's place here.
class TarnAVPlayItem {
public:
    int64_t index = 0;
    std::string itemUrl;
    std::shared_ptr<platform::AVPlayerItem> playerItem;

    // The item's "status" observation and the key of its end-of-play
    // registration; set while the player observes the item.
    platform::ObservationToken statusObservation;
    std::shared_ptr<int> endObserver;

    // Ends both observations of the item.
    void stopObserving();
    ~TarnAVPlayItem() { stopObserving(); }
};
