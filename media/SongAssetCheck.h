#pragma once
#include <memory>
#include <vector>

#include "media/MPMediaItem.h"

// The checks of songs' files that the song list runs on a worker before it
// plays or exports them: each file's asset is loaded and asked.
class SongAssetCheck {
public:
    using Items = std::vector<std::shared_ptr<const MPMediaItem>>;
    // Whether any song cannot be played (missing, no file, not playable, or
    // protected); `failing` is the first such song with a file, if any.
    static bool findUnplayable(const Items& items, std::shared_ptr<const MPMediaItem>& failing);
    // The first song whose asset refuses export, looked for up to the first
    // song without a file (that one comes back as a failed export); none
    // when every song may go.
    static std::shared_ptr<const MPMediaItem> firstUnexportable(const Items& items);
};
