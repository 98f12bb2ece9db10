// The music library's screens driven as a finger would: the six groups, the
// list of one kind's groups, and the song list with its search, playing and
// failures, on a library folder the tests write.
#include <gtest/gtest.h>

#include <filesystem>

#include "MusicLibraryFixture.h"
#include "media/CLocalMusicViewController.h"
#include "media/CMediaListViewController.h"
#include "media/CPotoAlbumGroupCell.h"
#include "media/CSongListCell.h"
#include "media/CSongListViewController.h"
#include "media/SongPlayController.h"
#include "platform/driver/UIDriver.h"
#include "platform/imaging/AVURLAsset.h"
#include "platform/imaging/UIImage.h"
#include "platform/services/PlatformHooks.h"
#include "platform/services/PlistValue.h"
#include "platform/ui/DialogView.h"
#include "platform/ui/MPMoviePlayerViewController.h"
#include "platform/ui/UIBarButtonItem.h"
#include "platform/ui/UINavigationItem.h"
#include "shell/CNavigationController.h"

using namespace quilltest;
using namespace platform;

namespace {

// Keeps the window and the navigation stack of one test, opens screens on them and reads back what
// they show. The pauses in its helpers let the main loop do work the screens have queued, so a
// test that must see the state before that work calls the driver or pushes the screen itself.
class MusicScreensTest : public MusicLibraryFixture {
protected:
    void SetUp() override {
        MusicLibraryFixture::SetUp();
        platform::PlatformHooks::change(
            [](platform::PlatformHooks& hooks) { hooks.assetURLResolver = MPMediaLibrary::assetURLResolver(); });
    }
    void TearDown() override {
        // The background player is shared and outlives the screens, so it is stopped first or a
        // song could go on into the next test. The window goes before the stack it shows, and the
        // fixture's own clean-up comes last, when no screen of this test is held here.
        SongPlayController::bgPlayer()->stopAllPlay();
        window.reset();
        nav.reset();
        MusicLibraryFixture::TearDown();
    }
    // The screen on its own stack in a window, once its lists are built.
    template <class Screen>
    std::shared_ptr<Screen> open(std::shared_ptr<Screen> screen) {
        // An empty root controller lies beneath the screen, so going back from it has somewhere to
        // land. The half second is for the loading that starts with the push.
        nav = std::make_shared<CNavigationController>(std::make_shared<UIViewController>(), 0);
        window = showInWindow(nav);
        nav->pushViewController(screen, false);
        run(0.5);
        return screen;
    }
    // The query is set before the push, since the push starts the loading from it.
    std::shared_ptr<CSongListViewController> songList(std::shared_ptr<MPMediaQuery> query = MPMediaQuery::songsQuery()) {
        auto list = CSongListViewController::initViewController();
        list->setMediaQuery(query);
        return open(list);
    }
    std::string screen() const { return UIDriver(window).screenText(); }
    bool tapRow(int64_t row) {
        const bool tapped = UIDriver(window).tapRow(row);
        run(0.3);
        return tapped;
    }
    static std::vector<std::string> dialogMessages() {
        std::vector<std::string> out;
        for (const auto& dialog : DialogView::shownDialogs()) out.push_back(dialog->title() + ": " + dialog->message());
        return out;
    }
    // Gives null both when section 0 has no cell at this row and when the cell is of another
    // class.
    template <class Cell>
    static std::shared_ptr<Cell> cellAt(const std::shared_ptr<UITableViewController>& screen, int64_t row) {
        return std::dynamic_pointer_cast<Cell>(screen->tableView()->cellForRowAtIndexPath(NSIndexPath(0, row)));
    }
    // Both signs must be there: the title moved to its playing position and the indicator visible.
    // A row without a cell counts as not playing.
    static bool looksPlaying(const std::shared_ptr<CSongListViewController>& list, int64_t row) {
        auto cell = cellAt<CSongListCell>(list, row);
        return cell && cell->songTitleLabel()->frame().origin.x == CSongListCell::kPlayingLabelX &&
               !cell->songIconBigIndicatorView()->isHidden();
    }

    std::shared_ptr<CNavigationController> nav;
    std::shared_ptr<UIWindow> window;
};

TEST_F(MusicScreensTest, AnEmptyLibraryShowsSixGroupsOfNoneAndEachKindItsNotice) {
    auto groups = open(CLocalMusicViewController::initViewController());
    const std::string text = screen();
    EXPECT_NE(text.find("title: Music Library"), std::string::npos) << text;
    // The second text is the notice the kind shows when it has no groups. Songs has none here
    // because it opens the song list and is checked on its own at the end.
    const std::vector<std::pair<std::string, std::string>> kinds = {
        {"Songs", ""}, {"Playlists", "No music"}, {"Artists", "No artists"},
        {"Albums", "No music"}, {"Genres", "No music"}, {"Composers", "No music"}};
    ASSERT_EQ(groups->musicGroupArr().size(), kinds.size());
    for (size_t row = 0; row < kinds.size(); ++row) {
        const std::string line = "row " + std::to_string(row) + ": " + kinds[row].first + " | 0";
        EXPECT_NE(text.find(line), std::string::npos) << line << "\n" << text;
        auto cell = cellAt<CPotoAlbumGroupCell>(groups, int64_t(row));
        ASSERT_TRUE(cell);
        EXPECT_EQ(cell->groupIconImgView()->frame().size, (Size{30, 30}));
    }
    for (size_t row = 1; row < kinds.size(); ++row) {
        ASSERT_TRUE(UIDriver(window).tapRow(int64_t(row))) << row;
        run(0.5);
        auto list = std::dynamic_pointer_cast<CMediaListViewController>(nav->topViewController());
        ASSERT_TRUE(list) << row;
        EXPECT_EQ(list->title(), kinds[row].first);
        EXPECT_NE(screen().find("row 0: " + kinds[row].second), std::string::npos) << screen();
        // The notice is a row to look at, not to tap: the tap is refused and no screen is pushed.
        EXPECT_FALSE(UIDriver(window).tapRow(0)) << kinds[row].first;
        EXPECT_EQ(nav->topViewController(), list);
        ASSERT_TRUE(UIDriver(window).back());
        run(0.5);
    }
    // Songs opens the song list of the whole library: one notice row.
    ASSERT_TRUE(UIDriver(window).tapRow(0));
    run(0.5);
    ASSERT_TRUE(std::dynamic_pointer_cast<CSongListViewController>(nav->topViewController()));
    EXPECT_NE(screen().find("row 0: No music"), std::string::npos) << screen();
    EXPECT_FALSE(UIDriver(window).tapRow(0));
}

TEST_F(MusicScreensTest, AnAlbumShowsTheFirstArtworkOfItsSongsAndItsFilterNeverStays) {
    // The first two songs of Red have no cover, the third a green and the fourth a blue one, so a
    // green picture shows that the search passes songs without artwork and stops at the first that
    // has it.
    putSong("Red/1.m4a", {"a one", "Ann", "Red"});
    putSong("Red/2.m4a", {"b two", "Ann", "Red"});
    putSong("Red/3.m4a", {"c three", "Ann", "Red"}, 1, cover(images::kGreen));
    putSong("Red/4.m4a", {"d four", "Ann", "Red"}, 1, cover(images::kBlue));
    putSong("Bare/1.m4a", {"bare", "Bob", "Bare"});
    // Opened by the location picker: its mode word reaches the song list.
    auto picker = CLocalMusicViewController::initViewController();
    picker->setControllerMode(CSongListViewController::kModeUploadFrom);
    auto groups = open(picker);
    ASSERT_TRUE(UIDriver(window).tap("Albums | 2"));
    run(0.5);
    auto albums = std::dynamic_pointer_cast<CMediaListViewController>(nav->topViewController());
    ASSERT_TRUE(albums);
    EXPECT_NE(screen().find("row 0: Bare | 1"), std::string::npos) << screen();
    EXPECT_NE(screen().find("row 1: Red | 4"), std::string::npos) << screen();
    EXPECT_EQ(cellAt<CPotoAlbumGroupCell>(albums, 0)->groupIconImgView()->image()->name(), "group_icon_albums");
    const auto artwork = cellAt<CPotoAlbumGroupCell>(albums, 1)->groupIconImgView()->image();
    ASSERT_TRUE(artwork && artwork->CGImage());
    // The 60 by 60 cover is shown at the cell's 50 by 50, and a point inside it is enough to tell
    // green from blue.
    EXPECT_EQ(artwork->size(), (Size{50, 50}));
    EXPECT_TRUE(images::near(artwork->CGImage()->pixel(10, 10), images::kGreen));
    // Finding an album's artwork must leave no filter on the list's own query, or the list would
    // shrink to that album at its next reading.
    EXPECT_TRUE(albums->mediaQuery()->filterPredicates().empty());

    // The album's songs; back, the list still shows every album.
    ASSERT_TRUE(UIDriver(window).tap("Red | 4"));
    run(0.5);
    auto songs = std::dynamic_pointer_cast<CSongListViewController>(nav->topViewController());
    ASSERT_TRUE(songs);
    EXPECT_EQ(songs->title(), "Red");
    EXPECT_EQ(albums->controllerMode(), CSongListViewController::kModeUploadFrom);
    EXPECT_TRUE(songs->isPickerMode());
    EXPECT_EQ(songs->songArr()->size(), 4u);
    // The song list has a query of its own with one filter for the album; the album list's query
    // stays without one.
    EXPECT_EQ(songs->mediaQuery()->filterPredicates().size(), 1u);
    EXPECT_TRUE(albums->mediaQuery()->filterPredicates().empty());
    ASSERT_TRUE(UIDriver(window).back());
    run(0.5);
    EXPECT_NE(screen().find("row 0: Bare | 1"), std::string::npos) << screen();
    EXPECT_TRUE(groups->musicGroupArr()[0]->filterPredicates().empty());
}

// A song's cover is not decoded while its row is drawn: the row first shows
// the music picture, then the cover once the main loop has run the worker's
// hand-back; later drawings show the same kept cover.
TEST_F(MusicScreensTest, SongCoversArriveFromAWorkerAndAreKeptAcrossRedraws) {
    putSong("a.m4a", {"Alpha"}, 1, cover(images::kGreen));
    putSong("b.m4a", {"Beta"});
    // Pushed by hand and not through open(), whose half second could let the cover arrive before
    // the first look at the row.
    auto list = CSongListViewController::initViewController();
    list->setMediaQuery(MPMediaQuery::songsQuery());
    nav = std::make_shared<CNavigationController>(std::make_shared<UIViewController>(), 0);
    window = showInWindow(nav);
    nav->pushViewController(list, false);
    const auto rowShown = [&](const std::string& title) {
        for (int64_t row = 0; row < 2; ++row) {
            auto cell = cellAt<CSongListCell>(list, row);
            if (cell && cell->songTitleLabel()->text() == title) return cell;
        }
        return std::shared_ptr<CSongListCell>();
    };
    // Checked after every task the main loop runs: this is the row's first
    // drawing.
    ASSERT_TRUE(waitFor([&] { return bool(rowShown("Alpha")); })) << screen();
    EXPECT_EQ(rowShown("Alpha")->songIconImgView()->image()->name(), "music");
    // The decoded cover has a CGImage, which sets it apart from the named picture while the wait
    // goes on.
    ASSERT_TRUE(waitFor([&] { return bool(rowShown("Alpha")->songIconImgView()->image()->CGImage()); }));
    const auto shown = rowShown("Alpha")->songIconImgView()->image();
    EXPECT_EQ(shown->size(), (Size{50, 50}));
    EXPECT_TRUE(images::near(shown->CGImage()->pixel(10, 10), images::kGreen));
    EXPECT_EQ(rowShown("Beta")->songIconImgView()->image()->name(), "music");
    run(0.5);
    list->tableView()->reloadData();
    run(0.5);
    // Pointers are compared: the reloaded row must show the very same image object, not a second
    // decoding of it.
    EXPECT_EQ(rowShown("Alpha")->songIconImgView()->image(), shown);
}

TEST_F(MusicScreensTest, PlaylistsArtistsAndAPullThatKeepsTheQueries) {
    putSong("a.m4a", {"Alpha", "Ann", "X", "Pop", "Zed"});
    putSong("b.m4a", {"Beta", "Bob", "X", "Pop", "Zed"});
    // The playlist names Beta before Alpha, against the order of titles, and its last line leads
    // out of the library, which is why Mix counts 2 and not 3.
    putText("Mix.m3u", "b.m4a\na.m4a\n../outside.m4a\n");
    auto groups = open(CLocalMusicViewController::initViewController());
    const auto queries = groups->musicGroupArr();
    EXPECT_NE(screen().find("row 1: Playlists | 1"), std::string::npos) << screen();
    ASSERT_TRUE(UIDriver(window).tap("Playlists | 1"));
    run(0.5);
    EXPECT_NE(screen().find("row 0: Mix | 2"), std::string::npos) << screen();
    ASSERT_TRUE(UIDriver(window).tap("Mix | 2"));
    run(0.5);
    auto songs = std::dynamic_pointer_cast<CSongListViewController>(nav->topViewController());
    ASSERT_TRUE(songs);
    EXPECT_EQ(titles({songs->songArr()->at(0)->mediaItem(), songs->songArr()->at(1)->mediaItem()}),
              (std::vector<std::string>{"Beta", "Alpha"}));
    ASSERT_TRUE(UIDriver(window).back());
    ASSERT_TRUE(UIDriver(window).back());
    run(0.5);
    // A new song, then a pull: the same six queries, the counts read again.
    putSong("c.m4a", {"Gamma", "Cy", "Y", "Jazz", "Zed"});
    ASSERT_TRUE(UIDriver(window).pull());
    run(0.5);
    EXPECT_EQ(groups->musicGroupArr(), queries);
    const std::string text = screen();
    for (const char* row : {"Songs | 3", "Artists | 3", "Albums | 2", "Genres | 2", "Composers | 1"})
        EXPECT_NE(text.find(row), std::string::npos) << row << "\n" << text;
}

TEST_F(MusicScreensTest, PlayingPausingAndSwitchingSongsFollowThePlayer) {
    putSong("a.m4a", {"Alpha", "Ann"}, 30);
    putSong("b.m4a", {"Beta"}, 30);
    auto groups = open(CLocalMusicViewController::initViewController());
    ASSERT_TRUE(UIDriver(window).tap("Songs | 2"));
    run(0.5);
    auto list = std::dynamic_pointer_cast<CSongListViewController>(nav->topViewController());
    ASSERT_TRUE(list);
    EXPECT_NE(screen().find("row 0: Alpha | Time: | Ann |  0:30"), std::string::npos) << screen();
    auto player = SongPlayController::bgPlayer();

    ASSERT_TRUE(tapRow(0));
    // Time for the player to start and send progress reports, which change the row's text from the
    // song's length to the time played.
    run(2.0);
    EXPECT_TRUE(player->isPlaying());
    EXPECT_TRUE(looksPlaying(list, 0));
    // The text "0:0" is the start of the times from 0:00 to 0:09, so the exact second does not
    // matter. Artist and "Time:" are gone from a playing row.
    EXPECT_NE(screen().find("row 0: Alpha |  0:0"), std::string::npos) << screen();
    const auto playing = player->currentSongItem();
    ASSERT_TRUE(playing);
    EXPECT_EQ(playing->songItemID, list->songArr()->at(0)->mediaItem()->persistentID());

    // Another song: the old row is normal at once, the new one plays when
    // the player says so.
    ASSERT_TRUE(UIDriver(window).tapRow(1));
    EXPECT_FALSE(list->songArr()->at(0)->isPlaying());
    EXPECT_FALSE(looksPlaying(list, 0));
    run(0.5);
    EXPECT_TRUE(looksPlaying(list, 1));
    // The new song took the place of the old one in the player instead of joining it in a queue.
    EXPECT_EQ(player->songPlayItems().size(), 1u);

    // The playing song tapped pauses; tapped again it starts from the start.
    ASSERT_TRUE(tapRow(1));
    EXPECT_FALSE(player->isPlaying());
    EXPECT_FALSE(looksPlaying(list, 1));
    ASSERT_TRUE(tapRow(1));
    EXPECT_TRUE(player->isPlaying());
    EXPECT_LT(CMTimeGetSeconds(player->tarnPlayer()->currentPlayTime()), 1.0);

    // A progress report for a song the list does not show changes nothing.
    const std::string before = screen();
    NotificationCenter::defaultCenter().postNotificationName(
        SongPlayController::kProgressNotification,
        std::make_shared<PlistValue::Dictionary>(PlistValue::Dictionary{
            {SongPlayController::kPlayItemIDKey, PlistValue(int64_t(12345))},
            {SongPlayController::kPlayItemTimeKey, PlistValue(9.0)}}));
    EXPECT_EQ(screen(), before);

    // The group screens show the stop button while it plays; it pauses.
    ASSERT_TRUE(UIDriver(window).back());
    run(0.5);
    EXPECT_EQ(nav->topViewController(), groups);
    ASSERT_TRUE(UIDriver(window).tap("(music_stop)")) << screen();
    run(0.5);
    EXPECT_FALSE(player->isPlaying());
    EXPECT_TRUE(groups->navigationItem()->rightBarButtonItems().empty());
}

TEST_F(MusicScreensTest, SongsThatCannotPlayGiveTheirAlerts) {
    putSong("good.m4a", {"Good"}, 30);
    images::SongOptions encrypted;
    encrypted.encrypted = true;
    // Written with writeSong directly because putSong has no option for encryption; the library
    // folder is already there from the song before.
    images::writeSong(inLibrary("locked.m4a"), 1, encrypted, {{{"title", "Locked"}}, {}});
    MPMediaItem::Properties cloud;
    // Format signs in a title must come out in the alert as they are; taken as a format they would
    // garble the text or read arguments that are not there.
    cloud.title = "Cloud %@ %s%n";
    musicLibrary()->addItemWithoutAsset(cloud);
    const std::string cut = putSong("cut.m4a", {"Cut"}, 30);
    images::writeVideo(makeParent("clip.m4v"), 3, 32, 24);
    auto list = songList();

    // Playable songs first in the query's order, then the one not on the device.
    std::vector<std::string> order;
    for (const auto& song : *list->songArr()) order.push_back(song->mediaName());
    // Locked stands among the songs with a file, in title order, since its protection comes up
    // when it is tapped. Cloud would sort before Cut but goes last, as it has no asset.
    EXPECT_EQ(order, (std::vector<std::string>{"clip", "Cut", "Good", "Locked", "Cloud %@ %s%n"}));
    EXPECT_EQ(cellAt<CSongListCell>(list, 4)->songIconPlayIndicatorImgView()->image()->name(), "iCloudDrive_8");
    EXPECT_EQ(cellAt<CSongListCell>(list, 2)->songIconPlayIndicatorImgView()->image()->name(), "music_list_cell_play");

    struct Case {
        int64_t row;
        std::string alert;
    };
    const std::string prePlay = "Info: This song cannot be played: it is not on the device, or it is protected.\n";
    // Both alerts are the same sentence with the song's title on the next line. Row 4 has no asset
    // and row 3 is encrypted, and neither tap sets the player playing.
    for (const auto& c : std::vector<Case>{{4, prePlay + "Cloud %@ %s%n"}, {3, prePlay + "Locked"}}) {
        ASSERT_TRUE(tapRow(c.row));
        run(0.5);
        EXPECT_EQ(dialogMessages(), std::vector<std::string>{c.alert});
        EXPECT_FALSE(SongPlayController::bgPlayer()->isPlaying());
        EXPECT_FALSE(list->loadingHUB() && list->loadingHUB()->isShowing());
        ASSERT_TRUE(UIDriver(window).pressAlertButton("OK"));
        run(0.3);
    }

    // A file cut short after the check passed (as the player starts loading
    // it) fails in the player, which moves on; the file is left as it is.
    const auto cutURL = *list->songArr()->at(1)->mediaItem()->assetURL();
    std::atomic<int> loads{0};
    platform::PlatformHooks::change([&](platform::PlatformHooks& hooks) {
        hooks.assetLoad = [&](const std::string& url) {
            // The count goes up for this song's URL alone, as the comparison ends the condition
            // for others. The first load is the check, which finds a whole file; at the second the
            // file is cut to 200 bytes.
            if (url == cutURL && ++loads == 2) std::filesystem::resize_file(cut, 200);
        };
    });
    ASSERT_TRUE(tapRow(1));
    run(1.0);
    const auto shown = dialogMessages();
    // Looked for among the dialogs, not expected alone: moving on to the next songs can bring up
    // further alerts.
    EXPECT_NE(std::find(shown.begin(), shown.end(), "Warning: The song could not be played."), shown.end())
        << ::testing::PrintToString(shown);
    EXPECT_EQ(std::filesystem::file_size(cut), 200u);
    // The hook holds references to locals of this test, so it is taken out before they go away.
    platform::PlatformHooks::change([&](platform::PlatformHooks& hooks) { hooks.assetLoad = nullptr; });
    for (size_t i = 0; i < shown.size(); ++i) ASSERT_TRUE(UIDriver(window).pressAlertButton("OK"));

    // A video opens the full-screen movie player with its library URL.
    ASSERT_TRUE(tapRow(0));
    auto movie = std::dynamic_pointer_cast<MPMoviePlayerViewController>(nav->presentedViewController());
    ASSERT_TRUE(movie);
    EXPECT_EQ(movie->moviePlayer()->contentURL(), list->songArr()->at(0)->mediaItem()->assetURL());
    run(0.5);
    EXPECT_NE(screen().find("Movie playing: ipod-library://item/item.m4v?id="), std::string::npos) << screen();
    ASSERT_TRUE(UIDriver(window).tap("Done"));
    run(0.5);
    EXPECT_FALSE(nav->presentedViewController());
}

TEST_F(MusicScreensTest, SearchIgnoresCaseAndAccentsAndARefreshKeepsTheListObject) {
    putSong("1.m4a", {"Été indien"});
    putSong("2.m4a", {"summer"});
    putSong("3.m4a", {"Winter"});
    auto list = songList();
    const auto songs = list->songArr();
    EXPECT_EQ(list->resultArray(), songs);
    struct Case {
        std::string text;
        std::vector<std::string> shown;
    };
    UIDriver driver(window);
    ASSERT_TRUE(driver.tap("Search"));
    // SUMMER tests case, ete both case and accents, and IN a match in the middle of a title: it is
    // found in "indien" and "Winter" but not in "summer". Results keep the list's order.
    for (const auto& c : std::vector<Case>{{"SUMMER", {"summer"}}, {"ete", {"Été indien"}}, {"IN", {"Été indien", "Winter"}}}) {
        ASSERT_TRUE(driver.clear());
        ASSERT_TRUE(driver.type(c.text));
        std::vector<std::string> shown;
        for (const auto& song : *list->shownList()) shown.push_back(song->mediaName());
        EXPECT_EQ(shown, c.shown) << c.text;
    }
    ASSERT_TRUE(driver.clear());
    EXPECT_EQ(list->shownList(), songs);
    EXPECT_EQ(list->shownList()->size(), 3u);

    // A tapped song, then a pull: every flag cleared, the same list object.
    ASSERT_TRUE(driver.tap("Cancel"));
    // Row 2 is Winter, the last by title; the tap sets the selected flag that the pull has to
    // clear.
    ASSERT_TRUE(tapRow(2));
    EXPECT_TRUE(list->songArr()->at(2)->isSelected());
    ASSERT_TRUE(driver.pull());
    run(0.5);
    // The refresh fills the list that is already there, so whoever holds it sees the new content.
    EXPECT_EQ(list->songArr(), songs);
    EXPECT_EQ(list->resultArray(), songs);
    for (const auto& song : *songs) EXPECT_FALSE(song->isSelected() || song->isClicked()) << song->mediaName();
}

TEST_F(MusicScreensTest, AnEmptyQueryHasNoRowWhileLoadingThenOneNoticeRow) {
    putSong("a.m4a", {"A", "Ann", "Red"});
    auto query = MPMediaQuery::albumsQuery();
    // An album id that the single song does not have, so the query is valid but finds nothing.
    query->addFilterPredicate(
        MPMediaPropertyPredicate::predicateWithValueForProperty(42, MPMediaItem::MPMediaItemPropertyAlbumPersistentID));
    auto list = CSongListViewController::initViewController();
    list->setMediaQuery(query);
    nav = std::make_shared<CNavigationController>(std::make_shared<UIViewController>(), 0);
    window = showInWindow(nav);
    nav->pushViewController(list, false);
    EXPECT_TRUE(list->isLoadingData());
    // No row yet, as a notice shown now would say that there is no music before the query has been
    // answered.
    EXPECT_EQ(list->tableViewNumberOfRowsInSection(*list->tableView(), 0), 0);
    run(0.5);
    EXPECT_EQ(list->tableViewNumberOfRowsInSection(*list->tableView(), 0), 1);
    EXPECT_NE(screen().find("row 0: No music"), std::string::npos) << screen();
    EXPECT_FALSE(UIDriver(window).tapRow(0));
}

}  // namespace
