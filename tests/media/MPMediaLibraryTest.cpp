/*
 * Exercises a media library that reads songs, videos and playlists from a folder and serves them
 * as items, queries, covers and asset URLs. Tests write files, then ask for the contents; later
 * changes to the folder are picked up by a refresh, and a restart ends the library object to show
 * what outlives it. Row pictures take a path of their own: a worker decodes the cover, the main
 * loop hands the result back, and a keep shared by the artworks holds it. Tests of that path must
 * therefore run the main loop before they expect a picture.
 */
#include <gtest/gtest.h>
#include <unistd.h>

#include "MusicLibraryFixture.h"
#include "media/MPMediaItemArtwork.h"
#include "media/MusicLibraryReader.h"
#include "platform/imaging/AVURLAsset.h"
#include "platform/imaging/NSCache.h"
#include "platform/imaging/UIImage.h"
#include "platform/services/NotificationCenter.h"
#include "platform/services/PlatformHooks.h"

using namespace platform;
using namespace quilltest;

namespace {

class MPMediaLibraryTest : public MusicLibraryFixture {
protected:
    // Ends the library as a restart of the application would.
    void restart() { owner().end<MPMediaLibrary>(); }
};

TEST_F(MPMediaLibraryTest, ReadsTagsDurationArtworkAndAssetURL) {
    // The tags are given in the order title, artist, album, genre, composer, as the checks below
    // read them back.
    const std::string path = putSong("Album/one.m4a", {"Song One", "Ann", "First Album", "Jazz", "Carl"}, 2, cover());
    putSong("plain.mp3", {}, 1, {}, images::SongCodec::mp3);
    const auto items = musicLibrary()->contents()->items;
    ASSERT_EQ(items.size(), 2u);
    const auto one = itemTitled("Song One");
    ASSERT_TRUE(one);
    EXPECT_EQ(one->artist(), "Ann");
    EXPECT_EQ(one->albumTitle(), "First Album");
    EXPECT_EQ(one->genre(), "Jazz");
    EXPECT_EQ(one->composer(), "Carl");
    // The tolerance allows for an encoded length that is not exactly the one asked for.
    EXPECT_NEAR(one->playbackDuration(), 2.0, 0.2);
    EXPECT_FALSE(one->isVideo());
    EXPECT_NE(one->persistentID(), 0u);
    // The URL carries the file's extension and the item's id but neither its name nor its folder,
    // so it has to be resolved through the library.
    EXPECT_EQ(one->assetURL(), "ipod-library://item/item.m4a?id=" + std::to_string(one->persistentID()));
    // The album's id is computed from the text alone, so songs with the same album title share it
    // and a test can work it out without looking up an item.
    EXPECT_EQ(one->albumPersistentID(), MPMediaItem::persistentIDOfText("album:First Album"));
    ASSERT_TRUE(one->artwork());
    const auto image = one->artwork()->imageWithSize({50, 50});
    ASSERT_TRUE(image);
    EXPECT_EQ(image->size(), (Size{50, 50}));
    ASSERT_TRUE(image->CGImage());
    EXPECT_TRUE(images::near(image->CGImage()->pixel(25, 25), images::kBlue));

    // Without a title tag the file's stem is the title; no cover, no artwork.
    const auto plain = itemTitled("plain");
    ASSERT_TRUE(plain);
    EXPECT_FALSE(plain->artwork());
    EXPECT_EQ(plain->assetURL(), "ipod-library://item/item.mp3?id=" + std::to_string(plain->persistentID()));

    // The library's URL stands for the file; other URLs stand for nothing.
    EXPECT_EQ(musicLibrary()->pathForAssetURL(*one->assetURL()), path);
    // In order: an id no item has, the right id under the wrong extension, the right id with a
    // letter after it, another scheme, and no id at all. The third would pass if the id were
    // parsed as a number and the rest ignored.
    for (const std::string& url : {std::string("ipod-library://item/item.m4a?id=12345"),
                                   "ipod-library://item/item.mp3?id=" + std::to_string(one->persistentID()),
                                   "ipod-library://item/item.m4a?id=" + std::to_string(one->persistentID()) + "x",
                                   std::string("file:///etc/passwd"), std::string("ipod-library://item/item.m4a?id=")})
        EXPECT_FALSE(musicLibrary()->pathForAssetURL(url)) << url;
}

// A cover of a few kilobytes can announce 10000 x 10000 pixels; one past the
// bound is not kept, so no song list ever decodes it.
TEST(MPMediaItemArtworkTest, CoversAnnouncingTooManyPixelsAreNotKept) {
    // The first two cases sit on either side of the bound: 4096 x 4096 is 16,777,216 pixels and is
    // kept, while 4097 x 4097 is 16,785,409 and is not.
    const struct {
        int side;
        bool kept;
    } cases[] = {{4096, true}, {4097, false}, {10000, false}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.side);
        const auto artwork = MPMediaItemArtwork::artworkWithData(images::blankBitPngBytes(c.side, c.side));
        EXPECT_EQ(bool(artwork), c.kept);
    }
}

// A cover is decoded on a worker and kept per size: asked on the main thread
// it is absent until the main loop runs the worker's hand-back, however often
// it is asked meanwhile, and every later ask answers the one kept picture. A
// cover that does not decode is kept as none, not tried again.
TEST_F(MPMediaLibraryTest, CoversAreDecodedOnAWorkerOncePerSizeAndKept) {
    const struct {
        const char* name;
        std::vector<uint8_t> bytes;
        bool decodes;
    } cases[] = {{"whole", cover(images::kGreen), true}, {"undecodable", images::undecodableJpegBytes(images::filled(60, 60, images::kRed)), false}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const auto artwork = MPMediaItemArtwork::artworkWithData(c.bytes);
        ASSERT_TRUE(artwork);
        int ready = 0;
        // The empty answer means "not decoded yet". Even a worker that has already finished cannot
        // change it here, because its hand-back needs the main loop, which does not run between
        // these asks. Each ask leaves its own callback, hence the three calls awaited below.
        for (int ask = 0; ask < 3; ++ask) EXPECT_FALSE(artwork->keptImageWithSize({50, 50}, [&] { ++ready; }));
        EXPECT_EQ(ready, 0);
        ASSERT_TRUE(waitFor([&] { return ready == 3; }));
        // The answer has two levels: the outer one says that decoding is settled, the inner one is
        // the picture, or null for a cover that did not decode. Testing only the outer level would
        // take a failed cover for a picture.
        const auto kept = artwork->keptImageWithSize({50, 50}, [&] { ++ready; });
        ASSERT_TRUE(kept);
        EXPECT_EQ(bool(*kept), c.decodes);
        // Gives a wrongly queued fourth callback time to run; an ask that is answered at once must
        // not call back as well.
        settleLoads();
        EXPECT_EQ(ready, 3);
        // Compares the picture pointers, so a second decode with equal pixels would fail. For the
        // undecodable cover both sides hold null.
        EXPECT_EQ(artwork->keptImageWithSize({50, 50}, nullptr), kept);
        if (!c.decodes) continue;
        EXPECT_EQ((*kept)->size(), (Size{50, 50}));
        EXPECT_TRUE(images::near((*kept)->CGImage()->pixel(25, 25), images::kGreen));
        // Another size is a decode of its own.
        EXPECT_FALSE(artwork->keptImageWithSize({20, 20}, nullptr));
        ASSERT_TRUE(waitFor([&] { return bool(artwork->keptImageWithSize({20, 20}, nullptr)); }));
        EXPECT_EQ((*artwork->keptImageWithSize({20, 20}, nullptr))->size(), (Size{20, 20}));
    }
}

// A song's cover is not kept in memory: the artwork keeps where its bytes
// lie in the file (told by the MPEG-4 reader, looked for behind MP3's tags)
// and reads them for each decode, only from the file as it was read. A file
// rewritten with another cover shows none until the library reads it again,
// never the bytes now at the old place.
TEST_F(MPMediaLibraryTest, CoversAreReadFromTheirPlaceInTheSongFile) {
    const struct {
        const char* file;
        images::SongCodec codec;
    } cases[] = {{"told.m4a", images::SongCodec::aac}, {"sought.mp3", images::SongCodec::mp3}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.file);
        const auto green = cover(images::kGreen);
        const std::string path = putSong(c.file, {c.file}, 1, green, c.codec);
        // On the second pass the library has already been read, so without this the new file would
        // not be found.
        musicLibrary()->refresh();
        const auto item = itemTitled(c.file);
        ASSERT_TRUE(item && item->artwork());
        const auto& artwork = item->artwork();
        ASSERT_TRUE(artwork->place());
        // The place must cover the cover's bytes exactly, whether it was told by the reader or
        // found by searching.
        EXPECT_EQ(artwork->place()->readFrom(path), green);
        const auto image = artwork->imageWithSize({50, 50});
        ASSERT_TRUE(image && image->CGImage());
        EXPECT_TRUE(images::near(image->CGImage()->pixel(25, 25), images::kGreen));

        putSong(c.file, {c.file}, 1, cover(images::kRed), c.codec);
        // Sets a time far from that of the first writing. Two writings in quick succession could
        // otherwise look alike if the covers also came out at the same length.
        setModified(path, 1'000'000'000);
        // This artwork belongs to the item read before the rewrite. Its recorded place may now
        // hold red's bytes or part of something else, so it must answer nothing; only the item
        // read after the refresh shows red.
        EXPECT_FALSE(artwork->imageWithSize({50, 50}));
        musicLibrary()->refresh();
        const auto reread = itemTitled(c.file);
        ASSERT_TRUE(reread && reread->artwork());
        const auto red = reread->artwork()->imageWithSize({50, 50});
        ASSERT_TRUE(red && red->CGImage());
        EXPECT_TRUE(images::near(red->CGImage()->pixel(25, 25), images::kRed));
    }
}

// A cover the file holds only encoded has no place; its picture is taken
// from the file opened again when it is decoded.
TEST_F(MPMediaLibraryTest, ACoverWithoutAPlaceIsReadByOpeningTheFileAgain) {
    const auto green = cover(images::kGreen);
    const std::string path = putSong("a.mp3", {"A"}, 1, green, images::SongCodec::mp3);
    // With -1 as the third argument the artwork gets no place, although the file does hold the
    // cover. The picture decoded below can then only come from opening the file again.
    const auto artwork = MPMediaItemArtwork::artworkOfFile(path, green, -1, true);
    ASSERT_TRUE(artwork);
    EXPECT_FALSE(artwork->place());
    const auto image = artwork->imageWithSize({50, 50});
    ASSERT_TRUE(image && image->CGImage());
    EXPECT_TRUE(images::near(image->CGImage()->pixel(25, 25), images::kGreen));
}

// The decoded row pictures are kept for every artwork together within a
// bound; one dropped from the keep (here all of them, at a memory warning) is
// decoded again when its row asks, and what waits for it is told.
TEST_F(MPMediaLibraryTest, APictureDroppedFromTheKeepIsDecodedAgainWhenAsked) {
    putSong("a.m4a", {"A"}, 1, cover(images::kGreen));
    const auto artwork = itemTitled("A")->artwork();
    ASSERT_TRUE(artwork);
    int ready = 0;
    EXPECT_FALSE(artwork->keptImageWithSize({50, 50}, [&] { ++ready; }));
    ASSERT_TRUE(waitFor([&] { return ready == 1; }));
    const auto kept = artwork->keptImageWithSize({50, 50}, nullptr);
    ASSERT_TRUE(kept && *kept);
    EXPECT_EQ(MPMediaItemArtwork::keptPictures()->count(), 1u);
    // The cost is the size of the decoded pixels at four bytes each, 50 x 50 x 4 = 10,000, not the
    // size of the encoded cover. The totals match one picture only because the keep holds nothing
    // else at this point.
    EXPECT_EQ(MPMediaItemArtwork::keptPictures()->totalCost(), 50u * 50u * 4u);

    // The keep is emptied during the post itself: the count is checked next, without running the
    // main loop.
    NotificationCenter::defaultCenter().postNotificationName(NSCache::kMemoryWarningNotification);
    EXPECT_EQ(MPMediaItemArtwork::keptPictures()->count(), 0u);
    // A dropped picture must answer "not decoded yet", not "no picture", or the row would never
    // ask for another decode.
    EXPECT_FALSE(artwork->keptImageWithSize({50, 50}, [&] { ++ready; }));
    ASSERT_TRUE(waitFor([&] { return ready == 2; }));
    const auto again = artwork->keptImageWithSize({50, 50}, nullptr);
    ASSERT_TRUE(again && *again);
    EXPECT_TRUE(images::near((*again)->CGImage()->pixel(25, 25), images::kGreen));
}

TEST_F(MPMediaLibraryTest, LibraryURLPlaysThroughTheAssetResolver) {
    putSong("a.m4a", {"Tune"});
    // Installed before the assets are made, so that their library URLs are resolved to files by
    // the library's own lookup.
    platform::PlatformHooks::change(
        [](platform::PlatformHooks& hooks) { hooks.assetURLResolver = MPMediaLibrary::assetURLResolver(); });
    const auto item = itemTitled("Tune");
    ASSERT_TRUE(item);
    auto asset = AVURLAsset::URLAssetWithURL(*item->assetURL());
    auto unknown = AVURLAsset::URLAssetWithURL("ipod-library://item/item.m4a?id=77");
    // Atomic, so the count holds whichever thread runs the handlers. The handler of the unknown
    // URL has to run too, or the wait for 2 would time out.
    std::atomic<int> loaded{0};
    asset->loadValuesAsynchronouslyForKeys({"playable"}, [&] { ++loaded; });
    unknown->loadValuesAsynchronouslyForKeys({"playable"}, [&] { ++loaded; });
    ASSERT_TRUE(waitFor([&] { return loaded == 2; }));
    EXPECT_TRUE(asset->playable());
    EXPECT_NEAR(CMTimeGetSeconds(asset->duration()), 1.0, 0.2);
    EXPECT_FALSE(unknown->playable());
    EXPECT_EQ(unknown->statusOfValueForKey("playable"), AVKeyValueStatus::Failed);
}

TEST_F(MPMediaLibraryTest, HostileTagsReadBackAsSafeText) {
    struct Case {
        const char* file;
        std::string tag;
        std::string expected;
    };
    // In the last case E9 is followed by a space and FF and FE never occur in UTF-8, so each of
    // the three bytes becomes one question mark. The spaces after the escapes matter: a hex escape
    // takes in all hex digits that follow, so an "e" directly after FE would become part of it.
    const std::vector<Case> cases = {
        {"quotes.m4a", "say \"hi\" 'there'", "say \"hi\" 'there'"},
        {"format.m4a", "%@ and %@", "%@ and %@"},
        {"printf.m4a", "%s%n%x", "%s%n%x"},
        {"bytes.m4a", std::string("caf\xE9 \xFF\xFE end"), "caf? ?? end"},
    };
    for (const auto& c : cases) putSong(c.file, {c.tag, c.tag, c.tag});
    for (const auto& c : cases) {
        const auto item = itemTitled(c.expected);
        ASSERT_TRUE(item) << c.file;
        EXPECT_TRUE(TextUtils::isValidUTF8(item->title()));
        EXPECT_EQ(item->artist(), c.expected) << c.file;
        EXPECT_EQ(item->albumTitle(), c.expected) << c.file;
    }
}

TEST_F(MPMediaLibraryTest, IdsStayAcrossRestartAndRenameWhileChangedFilesAreReread) {
    const std::string keep = putSong("Rock/keep.m4a", {"Keep"});
    const std::string change = putSong("change.m4a", {"Before"});
    const std::string other = putSong("other.m4a", {"Other"});
    const std::string gone = putSong("gone.m4a", {"Gone"});
    const uint64_t keepID = itemTitled("Keep")->persistentID();
    const uint64_t changeID = itemTitled("Before")->persistentID();

    // The ids noted above must come back from a library built anew, so they cannot depend on the
    // old object's memory.
    restart();
    ASSERT_TRUE(itemTitled("Keep"));
    EXPECT_EQ(itemTitled("Keep")->persistentID(), keepID);

    // An unrelated rename, a rewritten file and a removed one.
    std::filesystem::rename(other, inLibrary("renamed.m4a"));
    putSong("change.m4a", {"After"}, 2);
    setModified(change, 1000000);
    std::filesystem::remove(gone);
    musicLibrary()->refresh();
    EXPECT_EQ(itemTitled("Keep")->persistentID(), keepID);
    ASSERT_TRUE(itemTitled("After"));
    // The id stays with the file's path, though the title, length and time are all new.
    EXPECT_EQ(itemTitled("After")->persistentID(), changeID);
    EXPECT_FALSE(itemTitled("Before"));
    EXPECT_FALSE(itemTitled("Gone"));
    ASSERT_TRUE(itemTitled("Other"));
    EXPECT_EQ(itemTitled("Other")->path(), inLibrary("renamed.m4a"));

    // A file whose size and time did not change is not read again (the
    // library rereads only what changed); a new time rereads it.
    setModified(keep, 1000000);
    // Lets the library record the new time first; the rewrite below is then given the same time
    // again, so neither size nor time tells it apart.
    musicLibrary()->refresh();
    const auto size = std::filesystem::file_size(keep);
    putSong("Rock/keep.m4a", {"Kepp"});
    // Guards the premise of the next check: "Keep" and "Kepp" are equally long, and if the sizes
    // differed the file would rightly be read again.
    ASSERT_EQ(std::filesystem::file_size(keep), size);
    setModified(keep, 1000000);
    musicLibrary()->refresh();
    EXPECT_TRUE(itemTitled("Keep"));
    setModified(keep, 2000000);
    musicLibrary()->refresh();
    EXPECT_FALSE(itemTitled("Keep"));
    ASSERT_TRUE(itemTitled("Kepp"));
    EXPECT_EQ(itemTitled("Kepp")->persistentID(), keepID);
}

TEST_F(MPMediaLibraryTest, OnlyRegularFilesTheOpeningAcceptsAreSongs) {
    putSong("real.m4a", {"Real"});
    putText("fake.mp3", "this is a text file, not a song\n");
    putText("notes.txt", "hello");
    putText(".hidden/secret.m4a", "");
    putSong(".hidden/song.m4a", {"Hidden"});
    const std::string outside = makeTempFolder("quill-music-outside");
    // A real song, so that the links to it can only be left out for being links, not for their
    // content.
    images::writeSong(outside + "/o.m4a", 1, {}, {{{"title", "Outside"}}, {}});
    ASSERT_EQ(symlink((outside + "/o.m4a").c_str(), inLibrary("link.m4a").c_str()), 0);
    ASSERT_EQ(symlink(outside.c_str(), inLibrary("linkdir").c_str()), 0);
    // Opening a pipe for reading normally blocks until something writes to it, so a scan that
    // opened this one like a file would hang instead of failing.
    ASSERT_EQ(mkfifo(inLibrary("pipe.m4a").c_str(), 0600), 0);

    // Capturing starts before the contents are first asked for, because the folder is read, and
    // the refusal logged, at that point.
    testing::internal::CaptureStderr();
    const auto items = musicLibrary()->contents()->items;
    const std::string log = testing::internal::GetCapturedStderr();
    EXPECT_EQ(titles(items), std::vector<std::string>{"Real"});
    EXPECT_NE(log.find("fake.mp3 is no song"), std::string::npos) << log;
    removeTree(outside);
}

TEST_F(MPMediaLibraryTest, PlaylistsListOnlyEntriesInsideTheFolder) {
    putSong("a.m4a", {"A"});
    putSong("Sub/b.m4a", {"B"});
    putSong("Sub/c.m4a", {"C"});
    const std::string outside = makeTempFolder("quill-music-outside");
    images::SongOptions mp3;
    mp3.codec = images::SongCodec::mp3;
    images::writeSong(outside + "/x.mp3", 1, mp3, {{{"title", "X"}}, {}});
    ASSERT_EQ(symlink(outside.c_str(), inLibrary("Sub/link").c_str()), 0);
    // Entries are resolved from the playlist's own folder, Sub. Only c.m4a and ./b.m4a remain:
    // ../a.m4a is a song of the library but lies above Sub, link/x.mp3 leaves through a symbolic
    // link, and the others are outside, missing or URLs. The byte order mark, the # lines and the
    // CRLF endings must not end up in a path.
    putText("Sub/Mix.m3u8", "\xEF\xBB\xBF#EXTM3U\r\n#EXTINF:1,C\r\nc.m4a\r\n../a.m4a\r\n../x.mp3\r\n" + outside +
                                "/x.mp3\r\nlink/x.mp3\r\n./b.m4a\r\nmissing.m4a\r\nfile:///etc/passwd\r\n");
    // A playlist without entries is still listed, with a count of 0.
    putText("Empty.m3u", "");
    const auto playlists = musicLibrary()->contents()->playlists;
    ASSERT_EQ(playlists.size(), 2u);
    EXPECT_EQ(playlists[0]->name(), "Empty");
    EXPECT_EQ(playlists[0]->count(), 0u);
    EXPECT_EQ(playlists[1]->name(), "Mix");
    EXPECT_EQ(titles(playlists[1]->items()), (std::vector<std::string>{"C", "B"}));
    removeTree(outside);
}

TEST_F(MPMediaLibraryTest, QueriesGroupAndFilterByIdProperties) {
    putSong("1.m4a", {"Beta", "Ann", "Red", "Pop", "Zed"});
    putSong("2.m4a", {"alpha", "Bob", "Red", "Pop", ""});
    putSong("3.m4a", {"Gamma", "Ann", "Blue", "Jazz", "Zed"});
    // Lists Gamma before Beta, the reverse of title order, so the last check can tell the two
    // orders apart.
    putText("List.m3u", "3.m4a\n1.m4a\n");
    MPMediaItem::Properties cloud;
    cloud.title = "Cloud";
    cloud.albumTitle = "Blue";
    musicLibrary()->addItemWithoutAsset(cloud);

    // Letter case is ignored in sorting; by byte value "alpha" would come after the capitalised
    // titles.
    EXPECT_EQ(titles(MPMediaQuery::songsQuery()->items()), (std::vector<std::string>{"alpha", "Beta", "Cloud", "Gamma"}));
    struct Case {
        std::shared_ptr<MPMediaQuery> query;
        std::vector<size_t> groupSizes;
    };
    // Groups are sorted by name, and items lacking the property form one group that comes first.
    // By artist that gives Cloud alone, then Ann with 2 and Bob with 1; by genre Cloud, Jazz with
    // 1 and Pop with 2; by composer alpha and Cloud together, since an empty tag counts as
    // lacking, then Zed with 2. Grouping type 3 yields no groups.
    for (const auto& c : std::vector<Case>{{MPMediaQuery::albumsQuery(), {2, 2}},
                                           {MPMediaQuery::artistsQuery(), {1, 2, 1}},
                                           {MPMediaQuery::genresQuery(), {1, 1, 2}},
                                           {MPMediaQuery::composersQuery(), {2, 2}},
                                           {MPMediaQuery::playlistsQuery(), {2}},
                                           {std::make_shared<MPMediaQuery>(3), {}}}) {
        std::vector<size_t> sizes;
        for (const auto& group : c.query->collections()) sizes.push_back(group->count());
        EXPECT_EQ(sizes, c.groupSizes) << c.query->groupingType();
    }

    // The blue album: its song and the entry without a file, which has no URL.
    auto albums = MPMediaQuery::albumsQuery();
    const uint64_t blue = MPMediaItem::persistentIDOfText("album:Blue");
    auto predicate = MPMediaPropertyPredicate::predicateWithValueForProperty(
        blue, MPMediaItem::MPMediaItemPropertyAlbumPersistentID);
    albums->addFilterPredicate(predicate);
    const auto copy = albums->mcopy();
    // A newly made predicate removes the earlier one, so predicates are matched by property and
    // value, not by identity. The copy was taken before this and must keep its filter.
    albums->removeFilterPredicate(*MPMediaPropertyPredicate::predicateWithValueForProperty(
        blue, MPMediaItem::MPMediaItemPropertyAlbumPersistentID));
    EXPECT_TRUE(albums->filterPredicates().empty());
    EXPECT_EQ(albums->collections().size(), 2u);
    EXPECT_EQ(titles(copy->items()), (std::vector<std::string>{"Cloud", "Gamma"}));
    EXPECT_FALSE(itemTitled("Cloud")->assetURL());

    // A playlist's songs in its own order.
    auto lists = MPMediaQuery::playlistsQuery();
    const auto playlist = std::dynamic_pointer_cast<const MPMediaPlaylist>(lists->collections().at(0));
    ASSERT_TRUE(playlist);
    lists->addFilterPredicate(MPMediaPropertyPredicate::predicateWithValueForProperty(
        playlist->persistentID(), MPMediaPlaylist::MPMediaPlaylistPropertyPersistentID));
    // The file lists 3.m4a, then 1.m4a; filtering by the playlist's id must keep that order
    // instead of sorting by title.
    EXPECT_EQ(titles(lists->items()), (std::vector<std::string>{"Gamma", "Beta"}));
}

TEST_F(MPMediaLibraryTest, VideosAreMarkedAndGetVideoURLs) {
    images::writeVideo(makeParent("clip.m4v"), 1, 32, 24);
    const auto items = musicLibrary()->contents()->items;
    ASSERT_EQ(items.size(), 1u);
    EXPECT_TRUE(items[0]->isVideo());
    // The mask keeps only the video bits of the media type, so the check does not depend on others
    // that may be set.
    EXPECT_EQ(items[0]->mediaType() & MPMediaItem::MPMediaTypeAnyVideo, MPMediaItem::MPMediaTypeMovie);
    EXPECT_EQ(items[0]->assetURL(), "ipod-library://item/item.m4v?id=" + std::to_string(items[0]->persistentID()));
}

}  // namespace
