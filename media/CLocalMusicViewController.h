#pragma once
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "media/CMusicGroupViewController.h"
#include "media/MPMediaQuery.h"

class CMediaListViewController;
class CSongListViewController;

// The first screen of the music library: six 60-point rows, one per kind of
// group (songs, playlists, artists, albums, genres, composers), each with its
// name, icon and count. Songs opens the song list of the whole library, every
// other kind the list of its groups; the mode word goes with them. While the
// background song player plays, a stop button shows. The six queries are made
// once, on a worker, and installed on the main thread; a pull rereads the
// library and redraws the counts.
class CLocalMusicViewController : public CMusicGroupViewController {
public:
    static constexpr double kForegroundDelaySeconds = 0.2;

    static std::shared_ptr<CLocalMusicViewController> initViewController();
    CLocalMusicViewController() = default;

    // The localised name of a grouping value; none for 3 and above 6.
    static std::optional<std::string> groupNameByGroupType(int64_t groupingType);
    // The icon image of a grouping value; none for 3 and above 6.
    static std::optional<std::string> groupIconByGroupType(int64_t groupingType);

    const std::vector<std::shared_ptr<MPMediaQuery>>& musicGroupArr() const { return musicGroupArr_; }
    const std::shared_ptr<CSongListViewController>& songListViewController() const { return songListViewController_; }
    const std::shared_ptr<CMediaListViewController>& mediaListViewController() const {
        return mediaListViewController_;
    }

    void reloadDataSource() override;

    void viewDidLoad() override;
    int64_t tableViewNumberOfRowsInSection(platform::UITableView&, int64_t) override;
    std::shared_ptr<platform::UITableViewCell> tableViewCellForRowAtIndexPath(
        platform::UITableView& tableView, const platform::NSIndexPath& indexPath) override;
    void tableViewDidSelectRowAtIndexPath(platform::UITableView& tableView,
                                          const platform::NSIndexPath& indexPath) override;

protected:
    bool hasGroups() const override { return !musicGroupArr_.empty(); }
    double foregroundDelaySeconds() const override { return kForegroundDelaySeconds; }

private:
    // Builds the six queries on the calling worker when they are not made yet.
    static std::vector<std::shared_ptr<MPMediaQuery>> loadData(size_t held);

    std::vector<std::shared_ptr<MPMediaQuery>> musicGroupArr_;
    std::shared_ptr<CSongListViewController> songListViewController_;
    std::shared_ptr<CMediaListViewController> mediaListViewController_;
};
