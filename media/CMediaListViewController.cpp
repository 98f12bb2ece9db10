/*
 * Fills a table with one row per group of a media query and opens a song list when a row is
 * tapped. Loading copies the query, collects the group ids on a worker, and installs them on the
 * main thread as mediaGroupArr_; the table then reads its rows from that array. Only ids are
 * stored, so a row's title, artwork and count are looked up when its cell is built, by narrowing
 * the shared mediaQuery_ to that one id and widening it again. Covers that are still decoding
 * arrive later through a callback that reloads their row.
 */
#include "media/CMediaListViewController.h"

#include "media/CLocalMusicViewController.h"
#include "media/CPotoAlbumGroupCell.h"
#include "media/CSongListViewController.h"
#include "media/MPMediaLibrary.h"
#include "media/MusicScreenSupport.h"
#include "platform/imaging/UIImage.h"
#include "platform/services/MainThread.h"
#include "platform/services/RunLoop.h"
#include "platform/services/WorkerThread.h"

using namespace platform;

std::shared_ptr<CMediaListViewController> CMediaListViewController::initViewController() {
    return std::make_shared<CMediaListViewController>();
}

// Both groupIDs and rowPredicate take the property from here, so the id stored for a group and the
// id its row filters by have the same meaning. A grouping that falls to the default produces no
// ids and no predicate.
std::optional<std::string> CMediaListViewController::persistentIDPropertyByGroupingType(int64_t groupingType) {
    switch (groupingType) {
        case MPMediaQuery::MPMediaGroupingAlbum: return MPMediaItem::MPMediaItemPropertyAlbumPersistentID;
        case MPMediaQuery::MPMediaGroupingArtist: return MPMediaItem::MPMediaItemPropertyArtistPersistentID;
        case MPMediaQuery::MPMediaGroupingComposer: return MPMediaItem::MPMediaItemPropertyComposerPersistentID;
        case MPMediaQuery::MPMediaGroupingGenre: return MPMediaItem::MPMediaItemPropertyGenrePersistentID;
        case MPMediaQuery::MPMediaGroupingPlaylist: return MPMediaPlaylist::MPMediaPlaylistPropertyPersistentID;
        default: return std::nullopt;
    }
}

// Callers have to tell two empty answers apart. An optional holding a null pointer means there is
// no picture, so they may try the next song; an empty optional means one is on its way, so they
// should stop and wait for `ready`. An item without artwork gets the first answer at once and its
// `ready` is dropped.
std::optional<std::shared_ptr<UIImage>> CMediaListViewController::imageForMPMediaItem(
    const std::shared_ptr<const MPMediaItem>& item, std::function<void()> ready) {
    if (!item || !item->artwork()) return std::shared_ptr<UIImage>();
    return item->artwork()->keptImageWithSize(Size{kArtworkSide, kArtworkSide}, std::move(ready));
}

// ---- the load cycle ----

std::vector<uint64_t> CMediaListViewController::groupIDs(const MPMediaQuery& query) {
    std::vector<uint64_t> ids;
    MPMediaLibrary::defaultMediaLibrary()->refresh();
    const int64_t grouping = query.groupingType();
    const auto property = persistentIDPropertyByGroupingType(grouping);
    for (const auto& collection : query.collections()) {
        if (grouping == MPMediaQuery::MPMediaGroupingPlaylist) {
            // A playlist carries its own id, while the other groups borrow theirs from a
            // representative song. Collections that yield no id are skipped, so an index into this
            // list need not match an index into collections().
            if (auto playlist = std::dynamic_pointer_cast<const MPMediaPlaylist>(collection))
                ids.push_back(playlist->persistentID());
        } else if (property) {
            if (auto item = collection->representativeItem())
                if (auto id = item->persistentIDForProperty(*property)) ids.push_back(*id);
        }
    }
    return ids;
}

void CMediaListViewController::reloadDataSource() {
    QUILL_MAIN_THREAD("CMediaListViewController");
    // The groups are read and sorted on a worker from a copy of the query;
    // the main thread installs them.
    const auto query = mediaQuery_ ? mediaQuery_->mcopy() : nullptr;
    // Each load takes a new number and its result is installed only if that number is still the
    // latest. If load 1 is still reading when load 2 starts, loadGeneration_ is 2 by the time load
    // 1 reports, and its ids are dropped without touching the table.
    const uint64_t generation = ++loadGeneration_;
    std::weak_ptr<CMediaListViewController> weak =
        std::static_pointer_cast<CMediaListViewController>(shared_from_this());
    auto worker = WorkerThread::detachNewThread("music group list", [weak, query, generation] {
        // Without a query the empty list still travels through the main loop, so the loading state
        // ends by the same path as a normal load.
        auto ids = query ? groupIDs(*query) : std::vector<uint64_t>{};
        RunLoop::main().post([weak, generation, ids = std::move(ids)]() mutable {
            auto s = weak.lock();
            if (!s || generation != s->loadGeneration_) return;
            s->mediaGroupArr_ = std::move(ids);
            RunLoop::main().performAfterDelay(s, kStopLoadingDelaySeconds, [weak] {
                if (auto held = weak.lock()) held->stopLoading();
            });
        });
    });
    // No worker means nothing will ever be posted back, so the loading state has to be ended here;
    // the groups already shown stay.
    if (!worker) stopLoading();
}

// ---- rows ----

std::shared_ptr<MPMediaPropertyPredicate> CMediaListViewController::rowPredicate(size_t row) const {
    // Null means the row cannot be narrowed to a group: there is no query, its grouping has no id
    // property, or the row lies past the end. Callers must check before adding the result to the
    // query.
    const auto property = mediaQuery_ ? persistentIDPropertyByGroupingType(mediaQuery_->groupingType()) : std::nullopt;
    if (!property || row >= mediaGroupArr_.size()) return nullptr;
    return MPMediaPropertyPredicate::predicateWithValueForProperty(mediaGroupArr_[row], *property);
}

std::function<void()> CMediaListViewController::rowReloader(int64_t row) {
    if (row < 0 || static_cast<size_t>(row) >= mediaGroupArr_.size()) return nullptr;
    std::weak_ptr<CMediaListViewController> weak =
        std::static_pointer_cast<CMediaListViewController>(shared_from_this());
    // The id is captured along with the row because a refresh may reorder the groups while a cover
    // decodes. If row 3 waited for group 70 and now holds group 12, the callback does nothing.
    const uint64_t group = mediaGroupArr_[static_cast<size_t>(row)];
    return [weak, row, group] {
        auto s = weak.lock();
        if (!s || static_cast<size_t>(row) >= s->mediaGroupArr_.size() ||
            s->mediaGroupArr_[static_cast<size_t>(row)] != group || !s->tableView())
            return;
        s->tableView()->reloadRowsAtIndexPaths({NSIndexPath::indexPathForRowInSection(row, 0)},
                                               UITableViewRowAnimation::None);
    };
}

int64_t CMediaListViewController::tableViewNumberOfRowsInSection(UITableView& table, int64_t) {
    QUILL_MAIN_THREAD("CMediaListViewController");
    table.setAllowsSelection(!mediaGroupArr_.empty());
    // An empty list still reports one row, which carries the notice; selection is switched off
    // above so that it cannot be tapped.
    return mediaGroupArr_.empty() ? 1 : static_cast<int64_t>(mediaGroupArr_.size());
}

std::shared_ptr<UITableViewCell> CMediaListViewController::tableViewCellForRowAtIndexPath(UITableView& table,
                                                                                          const NSIndexPath& ip) {
    QUILL_MAIN_THREAD("CMediaListViewController");
    auto cell = std::dynamic_pointer_cast<CPotoAlbumGroupCell>(table.dequeueReusableCellWithIdentifier(kReuseIdentifier));
    if (!cell) cell = CPotoAlbumGroupCell::loadFromInterfaceFile();
    if (!cell) return std::make_shared<UITableViewCell>();
    // With no query, -1 matches none of the groupings compared below, so the notice falls back to
    // the general text.
    const int64_t grouping = mediaQuery_ ? mediaQuery_->groupingType() : -1;
    if (mediaGroupArr_.empty()) {
        cell->noGroupTextLabel()->setText(MusicScreenSupport::localized(
            grouping == MPMediaQuery::MPMediaGroupingArtist ? "iTunesMusic_Cell_NoArtists_Key"
                                                            : "iTunesMusic_Cell_NoMusic_Key"));
        cell->noGroupTextLabel()->setHidden(false);
        cell->groupView()->setHidden(true);
        cell->setSelectionStyle(UITableViewCellSelectionStyle::None);
        return cell;
    }
    // Notice and group rows share one reuse identifier, so a recycled cell may still be in the
    // other state and both sides have to be set each time.
    cell->noGroupTextLabel()->setHidden(true);
    cell->groupIconTranslueImgView()->setHidden(true);
    cell->groupIconPlayImgView()->setHidden(true);
    cell->groupView()->setHidden(false);
    cell->setSelectionStyle(UITableViewCellSelectionStyle::Gray);
    std::string title;
    uint64_t count = 0;
    auto predicate = ip.row() >= 0 ? rowPredicate(static_cast<size_t>(ip.row())) : nullptr;
    if (predicate) {
        // The filter goes onto the query all rows share. It must come off again before this method
        // returns, or the next row would be filtered by two groups at once.
        mediaQuery_->addFilterPredicate(predicate);
        const auto fallback = CLocalMusicViewController::groupIconByGroupType(grouping);
        auto iconView = cell->groupIconImgView();
        if (const char* textProperty = MPMediaQuery::groupTextProperty(grouping)) {
            const auto items = mediaQuery_->items();
            // Walks the songs until one has a cover ready or decoding. If the first song has none
            // and the second is still decoding, the row shows the kind's icon and the loop stops;
            // the second song's callback then reloads the row, which runs this search again.
            for (const auto& item : items) {
                title = item->textForProperty(textProperty).value_or("");
                const auto artwork = imageForMPMediaItem(item, rowReloader(ip.row()));
                if (artwork && *artwork) {
                    iconView->setImage(*artwork);
                    break;
                }
                if (fallback) iconView->setImage(UIImage::imageNamed(*fallback));
                if (!artwork) break;  // shown when decoded
            }
            // Taken from the whole list, since the loop may have stopped at the first song.
            count = items.size();
        } else if (grouping == MPMediaQuery::MPMediaGroupingPlaylist) {
            for (const auto& collection : mediaQuery_->collections()) {
                const auto playlist = std::dynamic_pointer_cast<const MPMediaPlaylist>(collection);
                if (!playlist) continue;
                title = playlist->name();
                count = playlist->count();
                const auto artwork = imageForMPMediaItem(playlist->representativeItem(), rowReloader(ip.row()));
                if (artwork && *artwork) {
                    iconView->setImage(*artwork);
                    break;
                }
                iconView->setImage(UIImage::imageNamed("group_icon_playlists"));
                if (!artwork) break;  // shown when decoded
            }
        }
        mediaQuery_->removeFilterPredicate(*predicate);
    }
    cell->groupTitleLabel()->setText(title);
    cell->groupCountLabel()->setText(std::to_string(count));
    return cell;
}

void CMediaListViewController::tableViewDidSelectRowAtIndexPath(UITableView& table, const NSIndexPath& ip) {
    QUILL_MAIN_THREAD("CMediaListViewController");
    if (mediaGroupArr_.empty() || ip.row() < 0) return;
    // Negative rows were turned away above, because the cast would make them huge positive
    // numbers.
    auto predicate = rowPredicate(static_cast<size_t>(ip.row()));
    if (!predicate) return;
    auto cell = std::dynamic_pointer_cast<CPotoAlbumGroupCell>(table.cellForRowAtIndexPath(ip));
    // The title is read back from the cell on screen rather than queried again; if the table has
    // no cell for the row, it is empty.
    const std::string title = cell ? cell->groupTitleLabel()->text() : std::string();
    // The filter must be on the query when it is handed to the song list, and is removed straight
    // afterwards so that this screen's query covers all its groups again.
    mediaQuery_->addFilterPredicate(predicate);
    songListViewController_ = CSongListViewController::initViewController();
    songListViewController_->setTitle(title);
    songListViewController_->setControllerMode(controllerMode());
    songListViewController_->setMediaQuery(mediaQuery_);
    mediaQuery_->removeFilterPredicate(*predicate);
    if (auto nav = navigationController()) nav->pushViewController(songListViewController_, true);
}
