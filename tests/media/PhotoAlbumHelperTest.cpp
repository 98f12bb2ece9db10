/*
 * Checks how a folder of pictures and videos becomes a photo library: albums and their counts, the
 * order and dates of assets, posters, and the images and player items made on request. The helper
 * reads the folder and reports to a recorder that counts the reports; since full loads, posters
 * and image answers come through the main loop, tests run it until a condition holds. Some
 * negative checks run the loop a little longer, to give a wrong answer time to come. Date parsers
 * and size rules are tested from tables, without a library.
 */
#include <gtest/gtest.h>

#include <unistd.h>

#include <atomic>
#include <mutex>

#include "PhotoLibraryFixture.h"
#include "core/Utils.h"
#include "media/PHImageManager.h"
#include "media/PhotoAlbumHelper.h"
#include "media/PhotoAssetReader.h"
#include "platform/imaging/ImageSource.h"
#include "platform/services/WorkerThread.h"

using namespace quilltest;
using platform::Date;

namespace {

// Counts the two kinds of report apart and fails the test on a report of failure. It takes a group
// report without looking at the group, which may be null.
struct LoadRecorder : PhotoAlbumHelperLoadData {
    int full = 0;
    int groups = 0;
    void photoAlbumHelperCompletedWithFailResultAndError(bool failed,
                                                         const std::optional<PhotoLibraryError>& error) override {
        EXPECT_FALSE(failed);
        EXPECT_FALSE(error);
        ++full;
    }
    void photoAlbumHelperLoadGroupFailResultAndError(const std::shared_ptr<PhotoAlbumGroup>&, bool failed,
                                                     const std::optional<PhotoLibraryError>&) override {
        EXPECT_FALSE(failed);
        ++groups;
    }
};

std::vector<std::string> titles(const PhotoAlbumHelper::GroupList& groups) {
    std::vector<std::string> out;
    for (const auto& g : groups) out.push_back(g->libGroup()->localizedTitle() + ":" + std::to_string(g->assetCount()));
    return out;
}

std::vector<std::string> names(const PhotoAlbumGroup& group) {
    std::vector<std::string> out;
    for (const auto& a : *group.assetsArr()) out.push_back(a->getFileName().value_or("?"));
    return out;
}

class PhotoAlbumHelperTest : public PhotoLibraryFixture {
protected:
    std::shared_ptr<PhotoAlbumHelper> helper = PhotoAlbumHelper::sharePhotoAlbum();
    std::shared_ptr<LoadRecorder> recorder = std::make_shared<LoadRecorder>();

    // Loads and waits for the report, which comes once the folder is read.
    const PhotoAlbumHelper::GroupList& loadAll() {
        // The count is taken before the call, so that a report from an earlier load in the same
        // test does not end the wait. What comes back refers to the helper's own list, not to a
        // copy.
        const int before = recorder->full;
        helper->asynchronizeLoadFullPhotoAlbumWithDelegate(recorder);
        EXPECT_TRUE(runUntil([&] { return recorder->full > before; }));
        return *helper->allGroups();
    }
    std::shared_ptr<PhotoAlbumGroup> group(const std::string& title) {
        for (const auto& g : *helper->allGroups()) {
            if (g->libGroup()->localizedTitle() == title) return g;
        }
        return nullptr;
    }
};

TEST_F(PhotoAlbumHelperTest, ListsNonEmptyAlbumsSmartFirstWithCountsAndLeavesLinksAndEmptyAlbumsOut) {
    putPicture("root.png");
    putCorruptJpeg("broken.jpg");
    put("notes.txt", {'h', 'i'});
    putPicture("Zoo/z.png");
    putPicture("Trip/a.png");
    putPicture("Trip/b.png");
    platform::FileManager::createDirectory(inLibrary("Empty"));
    // An album is a direct subfolder of the library, so a picture a level deeper neither counts
    // for Trip nor makes an album of its own.
    putPicture("Trip/deeper/hidden-away.png");
    // Outside the library: a folder linked in as an album and a picture
    // linked in as a file; neither is followed.
    const std::string outside = makeTempFolder("photo-outside");
    images::writeFile(outside + "/out.png", images::pngBytes(images::filled(8, 8, images::kWhite)));
    ASSERT_EQ(symlink(outside.c_str(), inLibrary("Linked").c_str()), 0);
    ASSERT_EQ(symlink((outside + "/out.png").c_str(), inLibrary("link.png").c_str()), 0);
    ASSERT_EQ(symlink((outside + "/out.png").c_str(), inLibrary("Trip/link.png").c_str()), 0);

    const auto& groups = loadAll();
    EXPECT_EQ(recorder->full, 1);
    // The damaged JPEG's header reads: it is an asset whose picture fails.
    EXPECT_EQ(titles(groups), (std::vector<std::string>{"Saved Photos:2", "Trip:2", "Zoo:1"}));
    removeTree(outside);
}

TEST_F(PhotoAlbumHelperTest, AnEmptyOrMissingLibraryListsNothingAndStillReports) {
    EXPECT_TRUE(loadAll().empty());
    EXPECT_EQ(recorder->full, 1);
}

TEST_F(PhotoAlbumHelperTest, AssetsComeNewestFirstByExifDateElseModificationTimeTiesByName) {
    putDatedJpeg("A/exif-2019.jpg", "2019:05:06 07:08:09");
    setModified(putPicture("A/mtime-2021.png"), 1609459200 + 86400 * 200);  // 2021-07-20
    setModified(putPicture("A/b-2018.png"), 1514764800);                     // 2018-01-01
    setModified(putPicture("A/a-2018.png"), 1514764800);
    // A date in the EXIF block wins over the file's time, in a HEIC too.
    setModified(putDatedJpeg("A/exif-2017.jpg", "2017:01:01 00:00:00"), 1700000000);
    setModified(put("A/exif-2016.heic", images::heicBytesWithDate(images::filled(8, 8, images::kGreen), "2016:06:01 00:00:00")),
                1700000000);
    loadAll();
    auto album = group("A");
    ASSERT_TRUE(album);
    helper->asynchronizeLoadAlbumGroupWithDelegate(album, recorder);
    // The count is there as soon as the call returns: a group load reports without the main loop
    // having to run.
    EXPECT_EQ(recorder->groups, 1);
    EXPECT_EQ(names(*album), (std::vector<std::string>{"mtime-2021.png", "exif-2019.jpg", "a-2018.png", "b-2018.png",
                                                       "exif-2017.jpg", "exif-2016.heic"}));
    // The EXIF time is taken as UTC: 1557100800 for the start of 2019-05-06 plus 25689 seconds
    // makes 1557126489.
    EXPECT_EQ((*album->assetsArr())[1]->libAsset()->creationDate(), Date(1557126489));
    // A group load refills the list; without a group it still reports.
    helper->asynchronizeLoadAlbumGroupWithDelegate(album, recorder);
    EXPECT_EQ(album->assetsArr()->size(), 6u);
    helper->asynchronizeLoadAlbumGroupWithDelegate(nullptr, recorder);
    EXPECT_EQ(recorder->groups, 3);
}

TEST_F(PhotoAlbumHelperTest, VideosOpenThroughTheMediaOpeningAndAreDatedByTheirCreationTime) {
    setModified(putPicture("Trip/old.png"), 1500000000);
    images::writeVideo(inLibrary("Trip/clip.mp4"), 2, 64, 48, "2021-03-04T05:06:07.000000Z");
    images::writeVideo(inLibrary("plain.mov"), 1, 32, 32);
    setModified(inLibrary("plain.mov"), 1600000000);
    // Named as a video, but a playlist: the opening refuses it.
    put("list.mp4", {'#', 'E', 'X', 'T', 'M', '3', 'U', '\n', '/', 'e', 't', 'c', '/', 'p', 'a', 's', 's', 'w', 'd', '\n'});
    const auto& groups = loadAll();
    // A video counts twice, in the album of its folder and in Videos, which gathers them from both
    // places: clip.mp4 is in Trip and plain.mov in the root.
    EXPECT_EQ(titles(groups), (std::vector<std::string>{"Saved Photos:1", "Videos:2", "Trip:2"}));
    auto videos = group("Videos");
    helper->asynchronizeLoadAlbumGroupWithDelegate(videos, recorder);
    EXPECT_EQ(names(*videos), (std::vector<std::string>{"clip.mp4", "plain.mov"}));
    const auto& clip = (*videos->assetsArr())[0]->libAsset();
    EXPECT_EQ(clip->mediaType(), PHAsset::PHAssetMediaTypeVideo);
    EXPECT_EQ(clip->creationDate(), Date(1614834367));
    EXPECT_NEAR(clip->duration(), 2.0, 0.2);
    EXPECT_EQ(clip->pixelWidth(), 64);
    EXPECT_EQ((*videos->assetsArr())[1]->libAsset()->creationDate(), Date(1600000000));
    // The poster of a video album is a still of its newest video.
    ASSERT_TRUE(runUntil([&] { return videos->postImage() != nullptr; }));
}

TEST(PhotoAssetReaderDates, ReadsExifAndIsoTimesAndRefusesOthers) {
    struct Case {
        const char* text;
        bool iso;
        std::optional<double> expected;
    } cases[] = {
        {"2019:05:06 07:08:09", false, 1557126489},
        {"2019:13:06 07:08:09", false, std::nullopt},
        {"    :  :     :  :  ", false, std::nullopt},
        {"2019:05:06", false, std::nullopt},
        {"2021-03-04T05:06:07.000000Z", true, 1614834367},
        {"2021-03-04T05:06:07.5Z", true, 1614834367.5},
        {"2021-03-04T07:06:07+02:00", true, 1614834367},
        {"2021-03-04 05:06:07", true, 1614834367},
        {"yesterday", true, std::nullopt},
    };
    // With the offset +02:00, 07:06:07 is 05:06:07 UTC and so the same moment as the text with Z;
    // a space for the T and no zone reads as UTC too, and the fraction .5 is kept as half a
    // second. Month 13, blank digits and a date without a time are refused.
    for (const auto& c : cases) {
        auto date = c.iso ? PhotoAssetReader::parseIsoDate(c.text) : PhotoAssetReader::parseExifDate(c.text);
        ASSERT_EQ(date.has_value(), c.expected.has_value()) << c.text;
        if (date) {
            EXPECT_DOUBLE_EQ(date->timeIntervalSince1970(), *c.expected) << c.text;
        }
    }
}

// A picture's size and date are read from the first bytes of its file; a
// file whose headers lie further in is read whole, with the same answer.
// The EXIF date read from bytes in memory, as from a file; damaged blocks
// and blocks whose offset points past their end give none.
TEST(PhotoAssetReaderDates, ExifDatesFromBytesAndHeicBlocks) {
    const auto red = images::filled(16, 12, images::kRed);
    const double expected = 1577934245.0;  // 2020-01-02 03:04:05 UTC
    for (const auto& bytes : {images::jpegBytesWithDate(red, "2020:01:02 03:04:05"),
                              images::heicBytesWithDate(red, "2020:01:02 03:04:05")}) {
        auto date = PhotoAssetReader::exifDateTimeOriginalOfBytes(bytes);
        ASSERT_TRUE(date);
        EXPECT_DOUBLE_EQ(date->timeIntervalSince1970(), expected);
        auto cut = bytes;
        // Forty bytes hold the start of the format but not the date, so the parser meets an end in
        // the middle of its data.
        cut.resize(40);
        EXPECT_FALSE(PhotoAssetReader::exifDateTimeOriginalOfBytes(cut));
    }
    EXPECT_FALSE(PhotoAssetReader::exifDateTimeOriginalOfBytes(images::pngBytes(red)));
    // A HEIC Exif block: the TIFF header's offset, then the EXIF data.
    const auto jpeg = images::jpegBytesWithDate(red, "2020:01:02 03:04:05");
    const std::string marker("Exif\0\0", 6);
    const auto at = std::search(jpeg.begin(), jpeg.end(), marker.begin(), marker.end());
    ASSERT_NE(at, jpeg.end());
    // The two bytes before the marker are the segment's length, high byte first. It counts itself
    // and the six marker bytes, so 8 is taken off: a length of 108 would leave 100 bytes of EXIF
    // data.
    const size_t length = (size_t(at[-2]) << 8 | at[-1]) - 8;
    // An offset of 2 in four bytes, high byte first, makes the reader skip the two x and find the
    // TIFF header after them.
    std::vector<uint8_t> block = {0, 0, 0, 2, 'x', 'x'};
    block.insert(block.end(), at + 6, at + 6 + long(length));
    auto date = PhotoAssetReader::dateOfHeifExifBlock(block);
    ASSERT_TRUE(date);
    EXPECT_DOUBLE_EQ(date->timeIntervalSince1970(), expected);
    // In turn: too short to hold the offset, an offset far past the end, and a good offset to a
    // TIFF header that breaks off after three bytes.
    for (const std::vector<uint8_t>& bad : {std::vector<uint8_t>{0, 0, 0}, std::vector<uint8_t>{0xFF, 0xFF, 0xFF, 0xFF, 1},
                                            std::vector<uint8_t>{0, 0, 0, 0, 'I', 'I', 42}}) {
        EXPECT_FALSE(PhotoAssetReader::dateOfHeifExifBlock(bad));
    }
}

TEST_F(PhotoAlbumHelperTest, SizesAndDatesComeFromTheFileWhereverItsHeadersLie) {
    platform::FileManager::createDirectory(library());
    // Noise, so that the files are larger than the bytes read first.
    platform::Bitmap noise(400, 300);
    for (int y = 0; y < 300; ++y)
        for (int x = 0; x < 400; ++x) {
            uint8_t* p = noise.row(y) + size_t(x) * 4;
            // The products wrap around at 32 bits, which is defined for unsigned numbers, and
            // spread neighbouring points over unlike values. The pattern is the same in each run
            // but compresses badly.
            const uint32_t v = uint32_t(x * 2654435761u ^ y * 40503u);
            p[0] = uint8_t(v), p[1] = uint8_t(v >> 8), p[2] = uint8_t(v >> 16), p[3] = 255;
        }
    const auto dated = images::jpegBytesWithDate(noise, "2020:01:02 03:04:05");
    // Two 40 KB blocks of another application before the EXIF block.
    auto late = dated;
    for (int i = 0; i < 2; ++i) {
        // The length field 0x9C40 is 40000 and counts its own two bytes but not the marker, so the
        // whole block is 40002 bytes.
        std::vector<uint8_t> block = {0xFF, 0xE2, 0x9C, 0x40};
        block.resize(0x9C40 + 2, 'x');
        // Goes in behind the two bytes that open a JPEG. Both blocks together push the EXIF data
        // 80004 bytes further in, past the first 64 KB of the file.
        late.insert(late.begin() + 2, block.begin(), block.end());
    }
    struct Case {
        const char* name;
        std::vector<uint8_t> bytes;
        bool dated;
    };
    const std::vector<Case> cases{
        {"jpeg.jpg", dated, true},
        {"late.jpg", late, true},
        {"tiff.tif", images::tiffBytes(noise), false},
        {"heic.heic", images::heicBytesWithDate(noise, "2020:01:02 03:04:05"), true},
    };
    PhotoAssetReader::FileList files;
    for (const auto& c : cases) {
        ASSERT_GT(c.bytes.size(), 64u * 1024) << c.name;
        images::writeFile(inLibrary(c.name), c.bytes);
        files.emplace_back(inLibrary(c.name), c.name);
        // A file that is no picture makes no asset, in its place.
        const std::string text = inLibrary(std::string("notes-") + c.name + ".txt");
        images::writeFile(text, {'n', 'o', 't', 'e', 's'});
        files.emplace_back(text, "notes");
    }
    const auto assets = PhotoAssetReader::readAssets(files);
    // The result has a place for each file, null where no asset could be made. A picture and a
    // text file alternate, so case i has its picture at 2 * i and its null at 2 * i + 1.
    ASSERT_EQ(assets.size(), files.size());
    for (size_t i = 0; i < cases.size(); ++i) {
        SCOPED_TRACE(cases[i].name);
        const auto& asset = assets[2 * i];
        ASSERT_TRUE(asset);
        EXPECT_EQ(asset->localIdentifier(), cases[i].name);
        EXPECT_EQ(asset->pixelWidth(), 400);
        EXPECT_EQ(asset->pixelHeight(), 300);
        if (cases[i].dated) {
            EXPECT_DOUBLE_EQ(asset->creationDate().timeIntervalSince1970(), 1577934245.0);
        }
        EXPECT_FALSE(assets[2 * i + 1]);
    }
}

TEST_F(PhotoAlbumHelperTest, PostersArriveOnTheMainThreadAndADamagedNewestPictureLeavesItEmpty) {
    setModified(putPicture("Good/a.png", images::kRed, 400, 300), 1500000000);
    // The damaged picture is the newer of the two, and the poster is made from the newest alone:
    // old.png does not step in for it.
    setModified(putCorruptJpeg("Bad/new.jpg"), 1600000000);
    setModified(putPicture("Bad/old.png"), 1500000000);
    loadAll();
    auto good = group("Good"), bad = group("Bad");
    ASSERT_TRUE(good && bad);
    EXPECT_FALSE(good->postImage());  // it comes later, through the main loop
    // The wait asks for a width of 80 or more, so a smaller poster that came first would not end
    // it. From 400 by 300 the height becomes 80 and the width about 107.
    ASSERT_TRUE(runUntil([&] { return good->postImage() && good->postImage()->size().width >= 80; }));
    // 40 points at the phone's scale 2, filled: the short side is 80 pixels.
    EXPECT_EQ(good->postImage()->size().height, 80);
    // The condition never holds, so the loop runs its full 0.2 seconds and a poster coming late
    // would be seen.
    platform::RunLoop::main().runUntil([] { return false; }, 0.2);
    EXPECT_FALSE(bad->postImage());
}

// One call of the result handler; the width is -1 when it came without an image, which no real
// image has.
struct Answer {
    bool degraded;
    bool onMain;
    double width;
};

class PhotoImageRequestTest : public PhotoLibraryFixture {
protected:
    // The handler writes to a local by reference, so the answers have to come before this returns.
    // After the final one the loop runs 0.1 seconds more, and a surplus answer would show in the
    // number of answers.
    std::vector<Answer> request(const std::shared_ptr<PHAsset>& asset, PHImageRequestOptions::DeliveryMode mode,
                                platform::Size size = {100, 100}) {
        std::vector<Answer> answers;
        PHImageRequestOptions options;
        options.deliveryMode = mode;
        PHImageManager::defaultManager()->requestImageForAsset(
            asset, size, PHImageContentMode::AspectFit, options,
            [&](const std::shared_ptr<platform::UIImage>& image, const PHImageResultInfo& info) {
                answers.push_back({info.degraded, platform::RunLoop::isMainThread(), image ? image->size().width : -1});
            });
        // The last answer is the one that is not degraded.
        runUntil([&] { return !answers.empty() && !answers.back().degraded; });
        // Nothing more comes.
        platform::RunLoop::main().runUntil([] { return false; }, 0.1);
        return answers;
    }
};

TEST_F(PhotoImageRequestTest, OpportunisticAnswersTwiceHighQualityOnceDamagedOnceWithNothing) {
    auto asset = PhotoAssetReader::readAsset(putPicture("p.png", images::kRed, 400, 200), "p.png");
    auto broken = PhotoAssetReader::readAsset(putCorruptJpeg("b.jpg"), "b.jpg");
    ASSERT_TRUE(asset && broken);
    using Mode = PHImageRequestOptions::DeliveryMode;
    auto twice = request(asset, Mode::Opportunistic);
    // 400 by 200 fitted into 100 by 100 gives 100 by 50, so the final width is 100; the first,
    // degraded answer is smaller.
    ASSERT_EQ(twice.size(), 2u);
    EXPECT_TRUE(twice[0].degraded && twice[0].onMain);
    EXPECT_LT(twice[0].width, 100);
    EXPECT_FALSE(twice[1].degraded);
    EXPECT_TRUE(twice[1].onMain);
    EXPECT_EQ(twice[1].width, 100);
    auto once = request(asset, Mode::HighQualityFormat);
    ASSERT_EQ(once.size(), 1u);
    EXPECT_FALSE(once[0].degraded);
    EXPECT_TRUE(once[0].onMain);
    // The full size: never enlarged, never shrunk.
    auto full = request(asset, Mode::HighQualityFormat, Utils::kFullPhotoSize);
    ASSERT_EQ(full.size(), 1u);
    EXPECT_EQ(full[0].width, 400);
    // A picture that cannot be decoded gives one final answer without an image in both modes, so a
    // caller waiting for the end is not left hanging.
    for (auto mode : {Mode::Opportunistic, Mode::HighQualityFormat}) {
        auto none = request(broken, mode);
        ASSERT_EQ(none.size(), 1u);
        EXPECT_EQ(none[0].width, -1);
        EXPECT_TRUE(none[0].onMain);
    }
}

TEST_F(PhotoImageRequestTest, APlayerItemComesOnAWorkerOverTheVideoFileAndNothingForAnythingElse) {
    const std::string clip = inLibrary("clip.mp4");
    platform::FileManager::createDirectory(library());
    images::writeVideo(clip, 1, 32, 24);
    auto video = PhotoAssetReader::readAsset(clip, "clip.mp4");
    auto picture = PhotoAssetReader::readAsset(putPicture("p.png"), "p.png");
    const std::string goneClip = inLibrary("gone.mp4");
    images::writeVideo(goneClip, 1, 32, 24);
    auto gone = PhotoAssetReader::readAsset(goneClip, "gone.mp4");
    ASSERT_TRUE(video && picture && gone);
    ASSERT_TRUE(platform::FileManager::removeItem(goneClip));
    struct Case {
        const char* name;
        std::shared_ptr<PHAsset> asset;
        bool item;
    } cases[] = {{"video", video, true}, {"picture", picture, false}, {"file gone", gone, false}, {"none", nullptr, false}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        std::atomic<int> answers{0};
        std::atomic<bool> onMain{true};
        std::shared_ptr<platform::AVPlayerItem> item;
        std::optional<platform::Error> error;
        // Guards the item and the error, which a worker writes and this thread reads.
        std::mutex mutex;
        PHVideoRequestOptions options;
        options.networkAccessAllowed = true;
        PHImageManager::defaultManager()->requestPlayerItemForVideo(
            c.asset, options, [&](const std::shared_ptr<platform::AVPlayerItem>& made, const PHImageResultInfo& info) {
                std::lock_guard<std::mutex> lock(mutex);
                onMain = platform::RunLoop::isMainThread();
                item = made;
                error = info.error;
                ++answers;
            });
        // Waiting for the workers to end as well keeps the captured locals alive until no handler
        // can use them, and lets a second answer be counted.
        ASSERT_TRUE(runUntil([&] { return answers.load() > 0 && platform::WorkerThread::liveCount() == 0; }));
        std::lock_guard<std::mutex> lock(mutex);
        EXPECT_EQ(answers.load(), 1);
        EXPECT_FALSE(onMain.load());
        EXPECT_EQ(item != nullptr, c.item);
        EXPECT_EQ(error.has_value(), !c.item);
        if (item) {
            EXPECT_EQ(item->asset()->URL(), clip);
        }
    }
}

TEST(PHImageManagerSize, FitsOrFillsTheTargetAndNeverEnlarges) {
    struct Case {
        platform::Size asset, target;
        PHImageContentMode mode;
        platform::Size expected;
    } cases[] = {
        {{400, 200}, {100, 100}, PHImageContentMode::AspectFit, {100, 50}},
        {{400, 200}, {100, 100}, PHImageContentMode::AspectFill, {200, 100}},
        {{40, 20}, {100, 100}, PHImageContentMode::AspectFill, {40, 20}},
        {{4000, 3000}, Utils::kFullPhotoSize, PHImageContentMode::AspectFit, {4000, 3000}},
        {{3000, 4000}, {2048, 2048}, PHImageContentMode::AspectFit, {1536, 2048}},
    };
    // Fitting takes the smaller of the two ratios and filling the larger, with 1 as the limit. For
    // 400 by 200 in 100 by 100 they are 0.25 and 0.5, giving 100 by 50 and 200 by 100; 40 by 20
    // would need 5 to fill and stays as it is; 3000 by 4000 in 2048 by 2048 takes 0.512, giving
    // 1536 by 2048.
    for (const auto& c : cases) {
        const auto size = PHImageManager::resultSize(c.asset, c.target, c.mode);
        EXPECT_EQ(size.width, c.expected.width) << c.asset.width << "x" << c.asset.height;
        EXPECT_EQ(size.height, c.expected.height) << c.asset.width << "x" << c.asset.height;
    }
}

}  // namespace
