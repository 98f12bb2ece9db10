/*
 * Exercises saving pictures and videos into the photo library folder, and the rules for which file
 * names may be saved at all. The fixture tests write sources below the documents folder, hand
 * their paths to the shared PhotoAlbumHelper and then compare what lies in the library folder. A
 * list of files reports two totals when it is done, while a single picture answers later through
 * the main run loop with a URL or an error. Tests of the single save must therefore run that loop
 * before they look at the result.
 */
#include <gtest/gtest.h>

#include "PhotoLibraryFixture.h"
#include "media/PhotoAlbumHelper.h"
#include "platform/imaging/ImageSource.h"

using namespace quilltest;

namespace {

class PhotoSaveTest : public PhotoLibraryFixture {
protected:
    std::shared_ptr<PhotoAlbumHelper> helper = PhotoAlbumHelper::sharePhotoAlbum();

    std::string inDocuments(const std::string& name, const std::vector<uint8_t>& bytes) {
        const std::string path = platform::TextUtils::pathByAppendingComponent(documents(), name);
        platform::FileManager::createDirectory(std::filesystem::path(path).parent_path().string());
        images::writeFile(path, bytes);
        return path;
    }
    std::vector<std::string> libraryFiles() {
        return platform::FileManager::contentsOfDirectory(library(), true).value_or(std::vector<std::string>{});
    }
    struct Counts {
        int calls = 0;
        // The totals start at -1 so that a completion that never came differs from one that
        // reported 0.
        int64_t processed = -1, saved = -1;
    };
    // The completion writes into a local by reference, so the loop is drained before the counts
    // are returned; a second completion still queued would also show up in calls.
    Counts saveAll(const std::vector<std::string>& paths) {
        Counts counts;
        EXPECT_TRUE(helper->saveImageAndVideoCompleteBlock(paths, [&](int64_t processed, int64_t saved) {
            ++counts.calls;
            counts.processed = processed;
            counts.saved = saved;
        }));
        // Every completion came through the nested loop before the call returned.
        platform::RunLoop::main().runUntilIdle();
        return counts;
    }
};

// The list is worked from its end: the blue picture is written first and becomes "a.png", then the
// red one finds the name taken and becomes "a 2.png". The damaged file counts as processed but not
// as saved, hence 3 and 2. The sources sit in folders x and y so that they can share a name.
TEST_F(PhotoSaveTest, ThreeFilesOneDamagedCallTheCompletionOnceAndSaveTheOthersLastFirst) {
    // The same name twice: the one written first keeps it.
    const auto first = inDocuments("x/a.png", images::pngBytes(images::filled(10, 10, images::kRed)));
    const auto broken = inDocuments("broken.jpg", {0xFF, 0xD8, 0xFF, 0xE0, 0x00});
    const auto last = inDocuments("y/a.png", images::pngBytes(images::filled(10, 10, images::kBlue)));
    const auto counts = saveAll({first, broken, last});
    EXPECT_EQ(counts.calls, 1);
    EXPECT_EQ(counts.processed, 3);
    EXPECT_EQ(counts.saved, 2);
    // "a 2.png" stands first because a space sorts before a dot.
    EXPECT_EQ(libraryFiles(), (std::vector<std::string>{"a 2.png", "a.png"}));
    auto firstWritten = platform::ImageSource::createWithPath(inLibrary("a.png"))->createImageAtIndex(0);
    EXPECT_TRUE(images::near(firstWritten->pixel(0, 0), images::kBlue));
}

TEST_F(PhotoSaveTest, AnEmptyListNeverCallsTheCompletion) {
    const auto counts = saveAll({});
    // saveAll also expects the call to return true, so an empty list is a success, merely a silent
    // one.
    EXPECT_EQ(counts.calls, 0);
    EXPECT_TRUE(libraryFiles().empty());
}

TEST_F(PhotoSaveTest, TwoSavesOfOneNameKeepBothAndTheLibraryListsThem) {
    const auto jpeg = inDocuments("a.jpg", images::jpegBytes(images::filled(20, 10, images::kGreen)));
    saveAll({jpeg});
    // Each call reports only its own work, so the second save gives 1, not 2, although the library
    // then holds two files.
    const auto counts = saveAll({jpeg});
    EXPECT_EQ(counts.saved, 1);
    EXPECT_EQ(libraryFiles(), (std::vector<std::string>{"a 2.jpg", "a.jpg"}));
    loadAllAlbums();
    ASSERT_EQ(helper->allGroups()->size(), 1u);
    EXPECT_EQ(helper->allGroups()->front()->libGroup()->localizedTitle(), "Saved Photos");
    EXPECT_EQ(helper->allGroups()->front()->assetCount(), 2);
}

TEST_F(PhotoSaveTest, AnAnimatedGifArrivesAsOneStillPictureTurnedUpright) {
    const auto gif = inDocuments("anim.gif", images::gifBytes(8, 8, {{0, 0, 8, 8, 0, 10}, {0, 0, 8, 8, 1, 10}}));
    // Stored a quarter turn off: PNG keeps no orientation, so it is written upright.
    const auto turned = inDocuments("turned.jpg", images::jpegBytes(images::filled(30, 10, images::kRed), 6));
    std::optional<std::string> url;
    // The answer is stored in a local that the callback holds by reference, so the test has to
    // wait for it here. An error would leave url empty and the wait would run out after 30
    // seconds.
    helper->saveImageCompleteBlock(gif, [&](const std::optional<std::string>& u, const std::optional<platform::Error>& e) {
        EXPECT_FALSE(e);
        url = u;
    });
    ASSERT_TRUE(runUntil([&] { return url.has_value(); }));
    EXPECT_EQ(*url, "assets-library://asset/asset.PNG?id=anim.png&ext=PNG");
    auto still = platform::ImageSource::createWithPath(inLibrary("anim.png"));
    ASSERT_TRUE(still);
    // The source has two frames, and one is left.
    EXPECT_EQ(still->count(), 1u);
    EXPECT_EQ(saveAll({turned}).saved, 1);
    // The limit of 100 is above both sides, so nothing is scaled down: the 30 by 10 picture comes
    // back as 10 by 30 purely through the turn.
    auto upright = platform::ImageSource::createWithPath(inLibrary("turned.jpg"))->createThumbnailAtIndex(0, 100);
    ASSERT_TRUE(upright);
    EXPECT_EQ(upright->width(), 10);
    EXPECT_EQ(upright->height(), 30);
}

TEST_F(PhotoSaveTest, AWriteThatFailsAnswersWithAnErrorThroughTheMainLoop) {
    std::optional<platform::Error> error;
    bool called = false;
    helper->saveImageCompleteBlock(documents() + "/missing.png",
                                   [&](const std::optional<std::string>& url, const std::optional<platform::Error>& e) {
                                       EXPECT_FALSE(url);
                                       EXPECT_TRUE(platform::RunLoop::isMainThread());
                                       error = e;
                                       called = true;
                                   });
    // Even a failure must not answer inside the call, or callers would be re-entered before it
    // returns.
    EXPECT_FALSE(called);
    ASSERT_TRUE(runUntil([&] { return called; }));
    EXPECT_TRUE(error);
    EXPECT_TRUE(libraryFiles().empty());
}

TEST_F(PhotoSaveTest, AVideoIsCopiedOnlyWhenItOpensAndAPictureNamedAsAVideoIsNotSaved) {
    const auto video = documents() + "/clip.mov";
    images::writeVideo(video, 1, 32, 32);
    // PNG bytes under a video extension: the name sends the file down the video path, where it
    // fails to open, so it is processed but not saved.
    const auto fake = inDocuments("fake.mp4", images::pngBytes(images::filled(4, 4, images::kRed)));
    const auto counts = saveAll({video, fake});
    EXPECT_EQ(counts.processed, 2);
    EXPECT_EQ(counts.saved, 1);
    EXPECT_EQ(libraryFiles(), (std::vector<std::string>{"clip.mov"}));
    // The same bytes on both sides show a plain copy, with no new encoding.
    EXPECT_EQ(platform::FileManager::readFile(video), platform::FileManager::readFile(inLibrary("clip.mov")));
}

// None of these paths is created, so the answers rest on the name alone. "/d/jpg" has no dot and
// therefore no extension, and webp is refused as a picture too.
TEST(PhotoAlbumHelperKinds, PicturesByExtensionInAnyCaseVideosAsTheFileRecordKnowsThem) {
    struct Case {
        const char* path;
        bool picture, video;
    } cases[] = {
        {"/d/a.JPEG", true, false}, {"/d/a.TIF", true, false}, {"/d/a.tif", true, false},
        {"/d/a.heic", true, false}, {"/d/a.webp", false, false}, {"/d/a.mov", false, true},
        {"/d/a.MP4", false, true},  {"/d/jpg", false, false},
    };
    std::vector<std::string> all;
    for (const auto& c : cases) {
        EXPECT_EQ(PhotoAlbumHelper::canSaveImageToPhotoAlbum(c.path), c.picture) << c.path;
        EXPECT_EQ(PhotoAlbumHelper::canSaveVideoToPhotoAlbum(c.path), c.video) << c.path;
        EXPECT_EQ(PhotoAlbumHelper::canSaveImgOrVideoToPhotoAlbum(c.path), c.picture || c.video) << c.path;
    }
    // A list passes when no entry is refused, so an empty one passes and a single webp turns the
    // whole list down.
    EXPECT_TRUE(PhotoAlbumHelper::canSaveImgAndVideoToPhotoAlbum({}));
    EXPECT_TRUE(PhotoAlbumHelper::canSaveImgAndVideoToPhotoAlbum({"a.png", "b.mov"}));
    EXPECT_FALSE(PhotoAlbumHelper::canSaveImgAndVideoToPhotoAlbum({"a.png", "b.webp"}));
}

}  // namespace
