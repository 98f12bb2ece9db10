/*
 * Gives the image picker paths of different kinds and checks what its delegate receives, which
 * error text a refusal returns, and which sources are on offer. A path is accepted when it names a
 * regular file that holds a picture; the delegate then gets the decoded image together with the
 * path. Refusals go back to the caller through the return value and the error string, not to the
 * delegate, and cancelling has a callback of its own.
 */
#include "platform/ui/UIImagePickerController.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include "ImageFixtures.h"
#include "UITestSupport.h"
#include "platform/ui/ScreenDescriber.h"

using namespace platform;

namespace {
class PickerDelegate : public UIImagePickerControllerDelegate {
public:
    std::vector<UIImagePickerMediaInfo> picked;
    int cancelled = 0;
    void imagePickerControllerDidFinishPickingMediaWithInfo(UIImagePickerController&,
                                                            const UIImagePickerMediaInfo& info) override {
        picked.push_back(info);
    }
    void imagePickerControllerDidCancel(UIImagePickerController&) override { ++cancelled; }
};
}  // namespace

class UIImagePickerControllerTest : public quilltest::UITest {
protected:
    std::shared_ptr<UIImagePickerController> picker = std::make_shared<UIImagePickerController>();
    std::shared_ptr<PickerDelegate> delegate = std::make_shared<PickerDelegate>();
};

TEST_F(UIImagePickerControllerTest, APictureFileGoesToTheDelegateAnythingElseIsRefused) {
    picker->setDelegate(delegate);
    const std::string folder = caches();
    const std::string photo = folder + "/photo.png";
    quilltest::images::writeFile(photo, quilltest::images::pngBytes(quilltest::images::filled(6, 4, quilltest::images::kBlue)));
    quilltest::images::writeFile(folder + "/notes.txt", {'h', 'i'});
    // A named pipe with a picture's extension. An ordinary open for reading waits until somebody
    // writes to a pipe, so the picker has to look at the file type before it reads, or this test
    // could hang.
    ASSERT_EQ(::mkfifo((folder + "/pipe.png").c_str(), 0600), 0);

    ASSERT_TRUE(picker->pickImageAtPath(photo));
    ASSERT_EQ(delegate->picked.size(), 1u);
    EXPECT_EQ(delegate->picked[0].originalImage->size(), (Size{6, 4}));
    EXPECT_EQ(delegate->picked[0].referencePath, photo);
    EXPECT_EQ(delegate->picked[0].mediaType, "public.image");

    struct Case {
        std::string path;
        std::string error;
    };
    // The message depends on how far a path gets: it must exist, then be a regular file, then hold
    // a picture. The folder and the pipe stop at the second point, the text file at the third.
    const Case refused[] = {
        {folder + "/absent.png", "no file at " + folder + "/absent.png"},
        {folder, folder + " is not a regular file"},
        {folder + "/pipe.png", folder + "/pipe.png is not a regular file"},
        {folder + "/notes.txt", folder + "/notes.txt holds no picture"},
    };
    for (const auto& c : refused) {
        // Fresh for each row, so a message left from the row before cannot pass for this one.
        std::string error;
        EXPECT_FALSE(picker->pickImageAtPath(c.path, &error)) << c.path;
        EXPECT_EQ(error, c.error);
    }
    // Still the one picture from above: the four refusals did not reach the delegate.
    EXPECT_EQ(delegate->picked.size(), 1u);
    picker->cancel();
    EXPECT_EQ(delegate->cancelled, 1);
}

TEST_F(UIImagePickerControllerTest, SourcesAndTheirTitles) {
    EXPECT_TRUE(UIImagePickerController::isSourceTypeAvailable(UIImagePickerControllerSourceType::PhotoLibrary));
    EXPECT_TRUE(UIImagePickerController::isSourceTypeAvailable(UIImagePickerControllerSourceType::SavedPhotosAlbum));
    EXPECT_FALSE(UIImagePickerController::isSourceTypeAvailable(UIImagePickerControllerSourceType::Camera));
    auto window = showInWindow(picker);
    EXPECT_NE(ScreenDescriber::describeWindow(window).text().find("title: Photos"), std::string::npos);
    // The picker is already on screen, so its title has to follow the new source without being
    // shown again.
    picker->setSourceType(UIImagePickerControllerSourceType::SavedPhotosAlbum);
    EXPECT_NE(ScreenDescriber::describeWindow(window).text().find("title: Saved Photos"),
              std::string::npos);
}
