#pragma once
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "media/CMusicGroupViewController.h"
#include "media/MPMediaQuery.h"

class CSongListViewController;
namespace platform {
class UIImage;
}

// The groups of one kind (every album, artist, composer, genre or
// playlist): one 60-point row per group with its artwork (the first of its
// songs that has one, else the kind's icon), name and song count; one row
// that cannot be tapped when there is none. A tap opens the song list of that
// group. The row's filter is added to the query and removed again within the
// same display or tap.
class CMediaListViewController : public CMusicGroupViewController {
public:
    static constexpr double kArtworkSide = 50.0;
    static constexpr double kStopLoadingDelaySeconds = 0.1;
    static constexpr double kForegroundDelaySeconds = 0.1;

    static std::shared_ptr<CMediaListViewController> initViewController();
    CMediaListViewController() = default;

    // The id property of a grouping value's groups; none for 0, 3 and above 6.
    static std::optional<std::string> persistentIDPropertyByGroupingType(int64_t groupingType);
    // The item's cover, kept per item: null for an item without one or
    // whose cover does not decode; absent while it is being decoded on a
    // worker, and then `ready` runs on the main thread when it is done.
    static std::optional<std::shared_ptr<platform::UIImage>> imageForMPMediaItem(
        const std::shared_ptr<const MPMediaItem>& item, std::function<void()> ready);

    const std::shared_ptr<MPMediaQuery>& mediaQuery() const { return mediaQuery_; }
    // Keeps a copy.
    void setMediaQuery(const std::shared_ptr<MPMediaQuery>& query) { mediaQuery_ = query ? query->mcopy() : nullptr; }
    const std::vector<uint64_t>& mediaGroupArr() const { return mediaGroupArr_; }
    const std::shared_ptr<CSongListViewController>& songListViewController() const { return songListViewController_; }

    void reloadDataSource() override;

    int64_t tableViewNumberOfRowsInSection(platform::UITableView&, int64_t) override;
    std::shared_ptr<platform::UITableViewCell> tableViewCellForRowAtIndexPath(
        platform::UITableView& tableView, const platform::NSIndexPath& indexPath) override;
    void tableViewDidSelectRowAtIndexPath(platform::UITableView& tableView,
                                          const platform::NSIndexPath& indexPath) override;

protected:
    bool hasGroups() const override { return !mediaGroupArr_.empty(); }
    double foregroundDelaySeconds() const override { return kForegroundDelaySeconds; }

private:
    // The predicate that narrows the query to the group of a row.
    std::shared_ptr<MPMediaPropertyPredicate> rowPredicate(size_t row) const;
    // Reloads the row when a cover it waits for is decoded, if it still
    // shows the same group.
    std::function<void()> rowReloader(int64_t row);
    // The ids of the query's groups in their order, read and sorted on the
    // calling worker.
    static std::vector<uint64_t> groupIDs(const MPMediaQuery& query);

    std::shared_ptr<MPMediaQuery> mediaQuery_;
    std::vector<uint64_t> mediaGroupArr_;
    uint64_t loadGeneration_ = 0;  // the latest load's; an older one's groups are dropped
    std::shared_ptr<CSongListViewController> songListViewController_;
};
