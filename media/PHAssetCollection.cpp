/*
 * Sorts an album's assets once, when the collection is made, so that readers get them in order
 * without sorting again.
 */
#include "media/PHAssetCollection.h"

#include <algorithm>

PHAssetCollection::PHAssetCollection(std::string localIdentifier, std::string localizedTitle, int64_t type,
                                     int64_t subtype, std::vector<std::shared_ptr<PHAsset>> assets)
    : localIdentifier_(std::move(localIdentifier)),
      localizedTitle_(std::move(localizedTitle)),
      type_(type),
      subtype_(subtype),
      assets_(std::move(assets)) {
    std::stable_sort(assets_.begin(), assets_.end(), newerFirst);
}

// The id decides last, so two files of one name in different folders with equal dates keep the
// same order from scan to scan.
bool PHAssetCollection::newerFirst(const std::shared_ptr<PHAsset>& a, const std::shared_ptr<PHAsset>& b) {
    if (a->creationDate() != b->creationDate()) return a->creationDate() > b->creationDate();
    const auto nameA = a->valueForKey("filename").value_or("");
    const auto nameB = b->valueForKey("filename").value_or("");
    if (nameA != nameB) return nameA < nameB;
    return a->localIdentifier() < b->localIdentifier();
}
