// Songs of the music library exported through the coordinator: each kind
// into its own file type with its packets kept (an mp3 song cut out of a
// temporary movie that is gone afterwards), names made of titles, and the
// songs that fail while the batch goes on.
#include <gtest/gtest.h>

#include <filesystem>

#include "ExportTestSupport.h"
#include "MusicLibraryFixture.h"
#include "WrittenMedia.h"
#include "media/ExportTask.h"
#include "media/IMAssetExportCommunication.h"
#include "media/IMAssetExporter.h"
#include "platform/imaging/LibavHandles.h"
#include "platform/services/Container.h"
#include "platform/services/PlatformHooks.h"
#include "transfer/ExportPool.h"

namespace {

namespace fs = std::filesystem;
namespace img = quilltest::images;

// The bytes of every audio packet of a file, in order.
std::optional<std::string> audioPayload(const std::string& path, double* seconds = nullptr) {
    // An absent result means the file could not be opened; an empty string means it opened but
    // held no audio packets.
    auto format = quilltest::images::openWrittenMedia(path);
    if (!format) return std::nullopt;
    const auto& av = *platform::LibavLibrary::get();
    // The container's duration counts AV_TIME_BASE units, a million to the second, so 2,000,000
    // becomes 2.0.
    if (seconds) *seconds = double(format->duration) / AV_TIME_BASE;
    std::string payload;
    platform::libav::PacketHandle packet(av.av_packet_alloc());
    // A negative result ends the loop at the end of the file and at a read error alike, so a
    // damaged file yields just the packets before the damage.
    while (av.av_read_frame(format.get(), packet.get()) >= 0) {
        // A song file can carry other streams, such as a cover picture, and their bytes would
        // upset the comparison.
        if (format->streams[packet->stream_index]->codecpar->codec_type == AVMEDIA_TYPE_AUDIO)
            payload.append(reinterpret_cast<const char*>(packet->data), size_t(packet->size));
        // One packet is reused for the whole file, so its reference to the data is dropped before
        // the next read fills it again.
        av.av_packet_unref(packet.get());
    }
    return payload;
}

// Sends library songs through the shared export communication; the recorder installed as its
// delegate collects what is delivered for each song.
class IMAssetExporterSongTest : public quilltest::MusicLibraryFixture {
protected:
    void SetUp() override {
        MusicLibraryFixture::SetUp();
        // Songs are named by library URLs rather than file paths, so the resolver has to be in
        // place before an export reads one.
        platform::PlatformHooks::change(
            [](platform::PlatformHooks& hooks) { hooks.assetURLResolver = MPMediaLibrary::assetURLResolver(); });
        // A new recorder for each test keeps the deliveries of an earlier test out of its results.
        receiver = std::make_shared<quilltest::ExportRecorder>();
        IMAssetExportCommunication::sharedExportCommunication()->setDelegate(receiver);
    }
    std::vector<quilltest::DeliveredExport> exportSongs(const std::vector<std::shared_ptr<const MPMediaItem>>& songs) {
        std::vector<ExportObject> items;
        // The order of the songs is kept, because the tests match result i to case i.
        for (const auto& s : songs) items.push_back(ExportObject::withSong(s));
        return quilltest::exportAndWait(*receiver, items);
    }
    static std::shared_ptr<const MPMediaItem> withTitle(const std::shared_ptr<const MPMediaItem>& song,
                                                        const std::string& title) {
        // Copies just the ID and the asset URL, so the new item exports the same library file
        // under another name; the other properties keep their defaults.
        MPMediaItem::Properties p;
        p.persistentID = song->persistentID();
        p.title = title;
        p.assetURL = song->assetURL();
        return std::make_shared<MPMediaItem>(p);
    }
    std::shared_ptr<quilltest::ExportRecorder> receiver;
};

TEST_F(IMAssetExporterSongTest, EachKindOfSongIsCopiedIntoItsOwnType) {
    putSong("a.m4a", {"Tone"}, 2);
    putSong("b.wav", {"Wave"}, 2, {}, img::SongCodec::pcmWave);
    putSong("c.aiff", {"Aiff"}, 2, {}, img::SongCodec::pcmAiff);
    putSong("d.mp3", {"Layer3"}, 2, {}, img::SongCodec::mp3);
    // The stem comes from the title and the extension from the exported type, not from the
    // spelling of the source: c.aiff titled Aiff becomes Aiff.aif.
    const struct {
        const char* title;
        const char* source;
        const char* name;
    } cases[] = {
        {"Tone", "a.m4a", "Tone.m4a"}, {"Wave", "b.wav", "Wave.wav"}, {"Aiff", "c.aiff", "Aiff.aif"},
        {"Layer3", "d.mp3", "Layer3.mp3"},
    };
    std::vector<std::shared_ptr<const MPMediaItem>> songs;
    for (const auto& c : cases) {
        songs.push_back(itemTitled(c.title));
        ASSERT_TRUE(songs.back()) << c.title;
    }
    const auto result = exportSongs(songs);
    // Stops here on a mismatch, since the loop uses the same index for both lists.
    ASSERT_EQ(result.size(), std::size(cases));
    for (size_t i = 0; i < result.size(); ++i) {
        SCOPED_TRACE(cases[i].name);
        ASSERT_FALSE(result[i].error) << result[i].code;
        ASSERT_TRUE(result[i].path);
        EXPECT_EQ(fs::path(*result[i].path).filename().string(), cases[i].name);
        // Each song gets a folder of its own inside the pool, so the pool is two levels above the
        // file.
        EXPECT_EQ(fs::path(*result[i].path).parent_path().parent_path().string(), ExportPool::poolPath());
        double sourceSeconds = 0, resultSeconds = 0;
        const auto source = audioPayload(inLibrary(cases[i].source), &sourceSeconds);
        const auto copy = audioPayload(*result[i].path, &resultSeconds);
        ASSERT_TRUE(source && copy);
        // Two empty payloads would compare equal, so the source must hold audio for the next check
        // to mean anything.
        EXPECT_FALSE(source->empty());
        // The mp3 copy drops the tags' frame; its audio frames are the same.
        EXPECT_TRUE(*copy == *source) << copy->size() << " vs " << source->size();
        EXPECT_NEAR(resultSeconds, sourceSeconds, 0.1);
    }
    // The temporary movie of the mp3 song is gone.
    EXPECT_TRUE(!fs::exists(platform::Container::tmpPath()) || fs::is_empty(platform::Container::tmpPath()));
}

TEST_F(IMAssetExporterSongTest, TitlesBecomeNamesAndFailedSongsLeaveTheBatchGoingOn) {
    putSong("a.m4a", {"Tone"}, 1);
    putSong("gone.m4a", {"Gone"}, 1);
    auto song = itemTitled("Tone");
    auto gone = itemTitled("Gone");
    ASSERT_TRUE(song && gone);
    // Removed only after the lookup, so the item still has its asset URL while the file behind it
    // is missing.
    fs::remove(inLibrary("gone.m4a"));
    MPMediaItem::Properties noFile;
    noFile.persistentID = 42;
    noFile.title = "Elsewhere";
    // Takes over ID 42 and the title, but the URL carries the ID of a song that exists, so the mov
    // type is what fails: code 1, not the 5 of a missing file.
    MPMediaItem::Properties movie = noFile;
    movie.assetURL = "ipod-library://item/item.mov?id=" + std::to_string(song->persistentID());
    // With ".m4a" the name has 304 bytes, more than the 255 that common file systems allow.
    const std::string longTitle(300, 't');
    // In the first title the outer blanks go and "/" becomes "_", while "&quot;" stays because
    // just one kind of token is replaced. The failing songs differ in code by where they stop.
    const struct {
        const char* what;
        std::shared_ptr<const MPMediaItem> item;
        std::string name;  // empty: no path
        int32_t code;      // -1: success
    } cases[] = {
        {"title kept", withTitle(song, " \tA/B &quot; \t"), "A_B &quot;.m4a", -1},
        {"empty title", withTitle(song, ""), std::to_string(song->persistentID()) + ".m4a", -1},
        {"only spaces", withTitle(song, " \t "), std::to_string(song->persistentID()) + ".m4a", -1},
        {"300 bytes", withTitle(song, longTitle), longTitle + ".m4a", 3},
        {"file gone", gone, "Gone.m4a", 5},
        {"no asset URL", std::make_shared<MPMediaItem>(noFile), "Elsewhere", 3},
        {"a type no song is written as", std::make_shared<MPMediaItem>(movie), "Elsewhere.mov", 1},
    };
    std::vector<std::shared_ptr<const MPMediaItem>> songs;
    for (const auto& c : cases) songs.push_back(c.item);
    const auto result = exportSongs(songs);
    // A failed song delivers a result too, so the batch has as many results as songs.
    ASSERT_EQ(result.size(), std::size(cases));
    for (size_t i = 0; i < result.size(); ++i) {
        SCOPED_TRACE(cases[i].what);
        EXPECT_EQ(result[i].error, cases[i].code >= 0);
        if (cases[i].code >= 0) {
            EXPECT_EQ(result[i].code, cases[i].code);
        }
        // The path is delivered on failure as well and names the file that would have been
        // written.
        ASSERT_TRUE(result[i].path);
        EXPECT_EQ(fs::path(*result[i].path).filename().string(), cases[i].name);
        // A failed song leaves only its GUID folder, for the task centre's sweep.
        if (cases[i].code >= 0) {
            // The 304-byte name makes the file system report an error, which the overload without
            // an error code would throw; this one returns false.
            std::error_code tooLong;
            EXPECT_FALSE(fs::exists(*result[i].path, tooLong));
        }
    }
}

TEST(ExportTaskTest, OneKindOfTokenIsReplacedThenSpacesAndTabsTrimmed) {
    // The first kind found decides, and all its occurrences become "_". The rows show "/" and
    // "&#39" going before "&quot", and "&quot" before "&nbsp". Trimming comes last, so "  /  "
    // ends as "_".
    const struct {
        const char* title;
        const char* stem;
    } cases[] = {
        {"a/b&quot/c&quot", "a_b&quot_c&quot"},  // "/" first: "&quot" kept
        {"&nbspx&nbsp", "_x_"},
        {"it&#39s &quot;", "it_s &quot;"},
        {"&quot&nbsp", "_&nbsp"},
        {" \t x y \t", "x y"},
        {"\t\t", "7"},
        {"", "7"},
        {"  /  ", "_"},
    };
    // The 7 is the persistent ID, which becomes the stem when trimming leaves nothing.
    for (const auto& c : cases) EXPECT_EQ(ExportTask::songFileStem(c.title, 7), c.stem) << c.title;
}

TEST(IMAssetExporterUrlTest, ExtensionsOfAssetUrls) {
    // The query is cut off before the last dot is sought, so "item.flac?id=1.5" gives "flac" and
    // not "5". Without a dot, or without a URL, the extension is empty.
    const struct {
        std::optional<std::string> url;
        const char* extension;
        bool library;
    } cases[] = {
        {"ipod-library://item/item.m4a?id=12", "m4a", true},
        {"ipod-library://item/item.aif?id=12", "aif", true},
        {"ipod-library://item/item.flac?id=1.5", "flac", false},  // not a library type: after the last "." before "?"
        {"file:///music/song.mp3", "mp3", false},
        {"ipod-library://item/item?id=3", "", false},
        {std::nullopt, "", false},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(IMAssetExporter::getFileExtensionWithForAssetURL(c.url), c.extension) << c.url.value_or("none");
        // The library check takes a plain string, so the row without a URL is tested for its
        // extension alone.
        if (c.url) {
            EXPECT_EQ(IMAssetExporter::validIpodLibraryURL(*c.url), c.library) << *c.url;
        }
    }
}

}  // namespace
