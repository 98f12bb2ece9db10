/*
 * Fills the first music screen from a vector of media queries, one row per query. A reload makes
 * or keeps the queries on a worker and posts the result to the main thread, which installs it and
 * ends the load. The table methods read that vector alone, and a tap hands the row's query to a
 * song list or a group list that is then pushed.
 */
#include "media/CLocalMusicViewController.h"

#include "media/CMediaListViewController.h"
#include "media/CPotoAlbumGroupCell.h"
#include "media/CSongListViewController.h"
#include "media/MPMediaLibrary.h"
#include "media/MusicScreenSupport.h"
#include "platform/imaging/UIImage.h"
#include "platform/services/MainThread.h"
#include "platform/services/RunLoop.h"
#include "platform/services/WorkerThread.h"

using namespace platform;

namespace {
// The kinds of group in row order, and what each shows.
struct MusicGroupKind {
    int64_t grouping;
    const char* nameKey;
    const char* icon;
};
// Searched by grouping value; the rows themselves follow the order of the queries in loadData. The
// length matters too, because loadData takes a held count equal to it to mean that the queries
// exist. A kind added here without a query there would have them rebuilt at each reload.
constexpr MusicGroupKind kMusicGroupKinds[] = {
    {MPMediaQuery::MPMediaGroupingTitle, "iTunesMusic_Songs_Key", "group_icon_songs"},
    {MPMediaQuery::MPMediaGroupingPlaylist, "iTunesMusic_Playlist_Key", "group_icon_playlists"},
    {MPMediaQuery::MPMediaGroupingArtist, "iTunesMusic_Artists_Key", "group_icon_artists"},
    {MPMediaQuery::MPMediaGroupingAlbum, "iTunesMusic_Albums_Key", "group_icon_albums"},
    {MPMediaQuery::MPMediaGroupingGenre, "iTunesMusic_Genres_Key", "group_icon_genres"},
    {MPMediaQuery::MPMediaGroupingComposer, "iTunesMusic_Composers_Key", "group_icon_composers"},
};

const MusicGroupKind* musicGroupKind(int64_t grouping) {
    for (const auto& kind : kMusicGroupKinds)
        if (kind.grouping == grouping) return &kind;
    // The name and icon lookups turn this into an empty optional.
    return nullptr;
}
}  // namespace

std::shared_ptr<CLocalMusicViewController> CLocalMusicViewController::initViewController() {
    return std::make_shared<CLocalMusicViewController>();
}

std::optional<std::string> CLocalMusicViewController::groupNameByGroupType(int64_t groupingType) {
    const auto* kind = musicGroupKind(groupingType);
    if (!kind) return std::nullopt;
    return MusicScreenSupport::localized(kind->nameKey);
}

std::optional<std::string> CLocalMusicViewController::groupIconByGroupType(int64_t groupingType) {
    const auto* kind = musicGroupKind(groupingType);
    if (!kind) return std::nullopt;
    return std::string(kind->icon);
}

void CLocalMusicViewController::viewDidLoad() {
    QUILL_MAIN_THREAD("CLocalMusicViewController");
    CMusicGroupViewController::viewDidLoad();
    setTitle(MusicScreenSupport::localized("iTunesMusic_Titel_Key"));
    // With nothing held, the next reload builds the queries afresh.
    musicGroupArr_.clear();
}

// ---- the load cycle ----

std::vector<std::shared_ptr<MPMediaQuery>> CLocalMusicViewController::loadData(size_t held) {
    // Fresh counts: the library reads its folder again.
    MPMediaLibrary::defaultMediaLibrary()->refresh();
    // An empty answer means "keep what you have": the library was reread above, and the queries
    // already held stay in place.
    if (held == std::size(kMusicGroupKinds)) return {};
    return {MPMediaQuery::songsQuery(),  MPMediaQuery::playlistsQuery(), MPMediaQuery::artistsQuery(),
            MPMediaQuery::albumsQuery(), MPMediaQuery::genresQuery(),    MPMediaQuery::composersQuery()};
}

void CLocalMusicViewController::reloadDataSource() {
    QUILL_MAIN_THREAD("CLocalMusicViewController");
    // The queries are made on a worker and installed on the main thread,
    // which alone reads them.
    std::weak_ptr<CLocalMusicViewController> weak =
        std::static_pointer_cast<CLocalMusicViewController>(shared_from_this());
    // Counted here, on the main thread, and passed by value, so the worker does not touch the
    // vector.
    const size_t held = musicGroupArr_.size();
    auto worker = WorkerThread::detachNewThread("music groups", [weak, held] {
        auto queries = loadData(held);
        RunLoop::main().post([weak, queries = std::move(queries)]() mutable {
            // The screen may be freed while the worker runs; its queries are then thrown away.
            auto s = weak.lock();
            if (!s) return;
            if (!queries.empty()) s->musicGroupArr_ = std::move(queries);
            // Needed even when no new queries came, because the load has to end after a plain
            // reread as well.
            s->stopLoading();
        });
    });
    // Without a worker nothing will be posted, so the load is ended here.
    if (!worker) stopLoading();
}

// ---- rows ----

int64_t CLocalMusicViewController::tableViewNumberOfRowsInSection(UITableView&, int64_t) {
    QUILL_MAIN_THREAD("CLocalMusicViewController");
    return static_cast<int64_t>(musicGroupArr_.size());
}

std::shared_ptr<UITableViewCell> CLocalMusicViewController::tableViewCellForRowAtIndexPath(UITableView& table,
                                                                                           const NSIndexPath& ip) {
    QUILL_MAIN_THREAD("CLocalMusicViewController");
    // The cast gives null both when no cell is waiting and when the waiting one is of another
    // class; either way a new cell is loaded.
    auto cell = std::dynamic_pointer_cast<CPotoAlbumGroupCell>(table.dequeueReusableCellWithIdentifier(kReuseIdentifier));
    if (!cell) {
        cell = CPotoAlbumGroupCell::loadFromInterfaceFile();
        if (!cell) return std::make_shared<UITableViewCell>();
        // Set up once, when the cell is loaded; a reused cell skips this block and gets just its
        // title, count and icon.
        cell->groupView()->setHidden(false);
        cell->noGroupTextLabel()->setHidden(true);
        cell->groupIconPlayImgView()->setHidden(true);
        cell->groupIconTranslueImgView()->setHidden(true);
        auto icon = cell->groupIconImgView();
        const Rect parent = icon->superview() ? icon->superview()->bounds() : Rect();
        const double side = 30.0;
        // Centres the 30-point icon in its parent: in a parent 80 by 60 at the origin it lands at
        // (80 - 30) / 2 = 25 and (60 - 30) / 2 = 15.
        icon->setFrame(Rect(parent.origin.x + (parent.size.width - side) / 2,
                            parent.origin.y + (parent.size.height - side) / 2, side, side));
    }
    // The sign is tested before the cast, since a negative row would become a huge unsigned
    // number. A row outside the vector gets the cell without new contents.
    if (ip.row() < 0 || static_cast<size_t>(ip.row()) >= musicGroupArr_.size()) return cell;
    const auto& query = musicGroupArr_[static_cast<size_t>(ip.row())];
    const int64_t grouping = query->groupingType();
    cell->groupTitleLabel()->setText(groupNameByGroupType(grouping).value_or(""));
    // Counted without sorting the groups: the main thread never sorts them.
    const size_t count = query->collectionCount();
    cell->groupCountLabel()->setText(std::to_string(count));
    if (auto icon = groupIconByGroupType(grouping)) cell->groupIconImgView()->setImage(UIImage::imageNamed(*icon));
    return cell;
}

void CLocalMusicViewController::tableViewDidSelectRowAtIndexPath(UITableView&, const NSIndexPath& ip) {
    QUILL_MAIN_THREAD("CLocalMusicViewController");
    if (ip.row() < 0 || static_cast<size_t>(ip.row()) >= musicGroupArr_.size()) return;
    const auto& query = musicGroupArr_[static_cast<size_t>(ip.row())];
    const int64_t grouping = query->groupingType();
    auto nav = navigationController();
    switch (grouping) {
        case MPMediaQuery::MPMediaGroupingAlbum:
        case MPMediaQuery::MPMediaGroupingArtist:
        case MPMediaQuery::MPMediaGroupingComposer:
        case MPMediaQuery::MPMediaGroupingGenre:
        // These five kinds share one group list screen; the query handed over tells it which
        // groups to show. Query, mode and title are set before the push, so they are in place when
        // the screen appears.
        case MPMediaQuery::MPMediaGroupingPlaylist: {
            mediaListViewController_ = CMediaListViewController::initViewController();
            mediaListViewController_->setMediaQuery(query);
            mediaListViewController_->setControllerMode(controllerMode());
            mediaListViewController_->setTitle(groupNameByGroupType(grouping).value_or(""));
            if (nav) nav->pushViewController(mediaListViewController_, true);
            break;
        }
        // Songs have no level of groups to choose from, so this row goes straight to the song
        // list.
        case MPMediaQuery::MPMediaGroupingTitle: {
            songListViewController_ = CSongListViewController::initViewController();
            songListViewController_->setTitle(MusicScreenSupport::localized("iTunesMusic_Songs_Key"));
            songListViewController_->setMediaQuery(query);
            songListViewController_->setControllerMode(controllerMode());
            // Without a navigation controller the screen is made and kept but not shown.
            if (nav) nav->pushViewController(songListViewController_, true);
            break;
        }
        default:
            break;
    }
}
