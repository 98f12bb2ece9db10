/*
 * Turns the asynchronous loading of asset keys into a blocking call, then walks the songs in order
 * and stops at the first one that decides the answer. Each song with a URL costs one load, and the
 * loads run one after the other.
 */
#include "media/SongAssetCheck.h"

#include <algorithm>
#include <future>
#include <string>

#include "platform/imaging/AVURLAsset.h"

using platform::AVURLAsset;

namespace {
// Loads the keys of the file's asset, waiting on this (worker) thread.
std::shared_ptr<AVURLAsset> loadedAsset(const std::string& url, const std::vector<std::string>& keys) {
    auto asset = AVURLAsset::URLAssetWithURL(url);
    std::promise<void> loaded;
    asset->loadValuesAsynchronouslyForKeys(keys, [&loaded] { loaded.set_value(); });
    // The callback refers to the local promise, so this function must not return before it has
    // fired.
    loaded.get_future().wait();
    return asset;
}
}  // namespace

bool SongAssetCheck::findUnplayable(const Items& items, std::shared_ptr<const MPMediaItem>& failing) {
    failing.reset();
    for (const auto& item : items) {
        if (!item || !item->assetURL()) {
            failing = item;
            break;
        }
        auto asset = loadedAsset(*item->assetURL(), {"tracks", "playable"});
        if (!asset->playable() || asset->hasProtectedContent()) {
            failing = item;
            break;
        }
    }
    // A null entry leaves `failing` null, so the scan for null entries is what reports it.
    return failing || std::any_of(items.begin(), items.end(), [](const auto& i) { return !i; });
}

std::shared_ptr<const MPMediaItem> SongAssetCheck::firstUnexportable(const Items& items) {
    for (const auto& item : items) {
        if (!item || !item->assetURL()) break;
        auto asset = loadedAsset(*item->assetURL(), {"tracks"});
        if (asset->statusOfValueForKey("tracks") == platform::AVKeyValueStatus::Loaded && !asset->exportable())
            return item;
    }
    return nullptr;
}
