#pragma once
#include <cstddef>
#include <memory>
#include <unordered_map>

class CFileObject;
class CThumbnailImageView;

namespace platform {
class NSCache;
class UITableViewCell;
}  // namespace platform

// The thumbnails of a file list's rows, made only for the rows on screen: a
// row that appears shows its record's thumbnail, one kept from before, or
// starts making it; a row that leaves cancels the making (queued, or under
// way) and moves the record's thumbnail into a bounded keep, so that a
// folder of thousands of pictures holds a bounded number decoded. When the
// list leaves the screen, or ends, every making it started is cancelled.
class RowThumbnails {
public:
    // Thumbnails kept for rows that left the screen.
    static constexpr size_t kKeptThumbnails = 200;

    RowThumbnails();
    ~RowThumbnails();

    // The row's cell shows the record's picture or video thumbnail.
    void showInCell(const platform::UITableViewCell& cell, const std::shared_ptr<CFileObject>& file,
                    const std::shared_ptr<CThumbnailImageView>& view);
    // The cell's row left the screen.
    void cellLeft(const platform::UITableViewCell& cell);
    // The list left the screen: the making of each shown row's thumbnail is
    // cancelled; the rows ask for it again when they are shown again.
    void listLeft();
    size_t keptCount() const;

private:
    std::unordered_map<const platform::UITableViewCell*, std::weak_ptr<CFileObject>> shown_;
    std::shared_ptr<platform::NSCache> kept_;
};
