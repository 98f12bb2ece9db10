/*
 * Ties decoded thumbnails to the cells that show them. Showing a cell records its file, takes the
 * image from the bounded cache or asks the file to make one, and passes the view what there is.
 * Leaving moves the image from the file back into the cache under the file's path. Files are held
 * weakly, and a cell's address is just a lookup key, so cellLeft has to come before the cell is
 * shown with another file: the new entry overwrites the old.
 */
#include "local/RowThumbnails.h"

#include "core/CFileObject.h"
#include "platform/imaging/NSCache.h"
#include "platform/imaging/UIImage.h"
#include "platform/ui/UITableViewCell.h"
#include "remote/CThumbnailImageView.h"

using namespace platform;

namespace {
// The largest thumbnail, four bytes a pixel, for every one kept.
constexpr uint64_t kKeptBytes = uint64_t{RowThumbnails::kKeptThumbnails} * CFileObject::kThumbnailMaxPixels *
                                CFileObject::kThumbnailMaxPixels * 4;
}  // namespace

RowThumbnails::RowThumbnails() : kept_(NSCache::create(kKeptThumbnails, kKeptBytes)) {}

RowThumbnails::~RowThumbnails() { listLeft(); }

void RowThumbnails::showInCell(const UITableViewCell& cell, const std::shared_ptr<CFileObject>& file,
                               const std::shared_ptr<CThumbnailImageView>& view) {
    shown_[&cell] = file;
    const bool picture = file->isImgFile();
    auto show = [picture](CThumbnailImageView& target, const std::shared_ptr<UIImage>& image) {
        if (picture) target.setPicThumbnailImage(image);
        else target.setVideoThumbnailImage(image);
    };
    const auto path = file->stringFilePathWithName();
    if (!file->thumbnailImg() && path) {
        if (auto kept = kept_->objectForKey(*path)) file->setThumbnailImg(kept);
    }
    if (!file->thumbnailImg()) {
        // The making can outlast the row, so its callback holds neither view nor file and draws
        // only if both still exist.
        std::weak_ptr<CThumbnailImageView> weakView = view;
        std::weak_ptr<CFileObject> weakFile = file;
        file->prepareThumbnailWithCompeletion([weakView, weakFile, show] {
            auto target = weakView.lock();
            auto record = weakFile.lock();
            if (target && record) show(*target, record->thumbnailImg());
        });
    }
    show(*view, file->thumbnailImg());
}

void RowThumbnails::cellLeft(const UITableViewCell& cell) {
    auto it = shown_.find(&cell);
    if (it == shown_.end()) return;
    auto file = it->second.lock();
    shown_.erase(it);
    if (!file) return;
    if (file->loadingThumbnail()) file->cancelThumbnail();
    const auto path = file->stringFilePathWithName();
    // Without a path there is no key to keep the image under, so it stays with the file.
    if (auto image = file->thumbnailImg(); image && path) {
        kept_->setObjectForKey(image, *path);
        file->setThumbnailImg(nullptr);
    }
}

void RowThumbnails::listLeft() {
    // The entries stay in the map, so a later cellLeft can still move their images into the cache.
    for (const auto& [cell, weak] : shown_) {
        auto file = weak.lock();
        if (file && file->loadingThumbnail()) file->cancelThumbnail();
    }
}

size_t RowThumbnails::keptCount() const { return kept_->count(); }
