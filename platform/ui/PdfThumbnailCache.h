#pragma once
#include <cstdint>
#include <list>
#include <map>
#include <memory>
#include <mutex>
#include <string>

namespace platform {

class UIImage;

// Small pictures of PDF pages, by document identifier, page and size, kept
// in memory while a reader shows the document. Bounded: past kMaxBytes of
// pixels the pictures used longest ago are dropped. The application's one
// cache lives in the instance owner; safe from any thread.
class PdfThumbnailCache {
public:
    static constexpr uint64_t kMaxBytes = 32ull * 1024 * 1024;

    static std::shared_ptr<PdfThumbnailCache> sharedInstance();

    static std::string thumbKey(const std::string& guid, int64_t page, int64_t width, int64_t height);

    std::shared_ptr<UIImage> objectForKey(const std::string& key);
    void setObjectForKey(std::shared_ptr<UIImage> image, const std::string& key);
    // Marks the document's pictures as used now.
    void touchWithGUID(const std::string& guid);
    void removeAllObjects();
    uint64_t byteCount() const;
    size_t count() const;

private:
    struct Entry {
        std::string key;
        std::shared_ptr<UIImage> image;
        uint64_t bytes = 0;
    };
    void dropOldestLocked();

    mutable std::mutex mutex_;
    std::list<Entry> entries_;  // most recently used first
    std::map<std::string, std::list<Entry>::iterator> index_;
    uint64_t bytes_ = 0;
};

}  // namespace platform
