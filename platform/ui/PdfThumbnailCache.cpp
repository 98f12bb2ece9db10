/*
 * Keeps thumbnails in a list ordered by use, with a map from key to list position for lookup.
 * Reading, storing or touching a picture moves it to the front, and storing drops pictures from
 * the back until the byte total fits. The list, the map and the total change together under one
 * mutex.
 */
#include "platform/ui/PdfThumbnailCache.h"

#include "platform/imaging/UIImage.h"
#include "platform/services/InstanceOwner.h"

namespace platform {

std::shared_ptr<PdfThumbnailCache> PdfThumbnailCache::sharedInstance() {
    return InstanceOwner::shared<PdfThumbnailCache>();
}

// Page 3 of "abc" at 128 x 128 becomes "abc-3-128x128"; touchWithGUID relies on the guid and dash
// coming first.
std::string PdfThumbnailCache::thumbKey(const std::string& guid, int64_t page, int64_t width, int64_t height) {
    return guid + "-" + std::to_string(page) + "-" + std::to_string(width) + "x" + std::to_string(height);
}

std::shared_ptr<UIImage> PdfThumbnailCache::objectForKey(const std::string& key) {
    std::lock_guard lock(mutex_);
    auto it = index_.find(key);
    if (it == index_.end()) return nullptr;
    // splice moves the node without invalidating its iterator, so the map needs no update.
    entries_.splice(entries_.begin(), entries_, it->second);
    return it->second->image;
}

void PdfThumbnailCache::setObjectForKey(std::shared_ptr<UIImage> image, const std::string& key) {
    if (!image) return;
    uint64_t bytes = 0;
    // Counts four bytes a pixel: 128 x 128 makes 65536 bytes, so 512 such pictures fill the limit.
    if (const auto& pixels = image->CGImage()) bytes = uint64_t(pixels->width()) * uint64_t(pixels->height()) * 4;
    std::lock_guard lock(mutex_);
    if (auto it = index_.find(key); it != index_.end()) {
        // The old entry's bytes come off first, or replacing a key would count it twice.
        bytes_ -= it->second->bytes;
        entries_.erase(it->second);
        index_.erase(it);
    }
    // A picture larger than the whole limit is not kept, as it would push out the others and then
    // itself.
    if (bytes > kMaxBytes) return;
    entries_.push_front(Entry{key, std::move(image), bytes});
    index_[key] = entries_.begin();
    bytes_ += bytes;
    while (bytes_ > kMaxBytes) dropOldestLocked();
}

// The caller must already hold mutex_, which cannot be locked twice by one thread.
void PdfThumbnailCache::dropOldestLocked() {
    if (entries_.empty()) return;
    bytes_ -= entries_.back().bytes;
    // The key lives in the entry, so the map is cleared before the entry is destroyed.
    index_.erase(entries_.back().key);
    entries_.pop_back();
}

void PdfThumbnailCache::touchWithGUID(const std::string& guid) {
    std::lock_guard lock(mutex_);
    // The dash keeps "ab" from matching "abc-1-..."; sorted keys put the matches side by side.
    const std::string prefix = guid + "-";
    for (auto it = index_.lower_bound(prefix); it != index_.end() && it->first.compare(0, prefix.size(), prefix) == 0;
         ++it) {
        entries_.splice(entries_.begin(), entries_, it->second);
    }
}

void PdfThumbnailCache::removeAllObjects() {
    std::lock_guard lock(mutex_);
    entries_.clear();
    index_.clear();
    bytes_ = 0;
}

uint64_t PdfThumbnailCache::byteCount() const {
    std::lock_guard lock(mutex_);
    return bytes_;
}

size_t PdfThumbnailCache::count() const {
    std::lock_guard lock(mutex_);
    return entries_.size();
}

}  // namespace platform
