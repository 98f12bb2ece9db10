/*
 * Offers a stand-alone picture screen and answers it from a file path. A picked path is checked,
 * read as an image and passed to the delegate, while cancelling just notifies the delegate. The
 * source type affects the title and nothing else on the screen.
 */
#include "platform/ui/UIImagePickerController.h"

#include "platform/services/FileManager.h"
#include "platform/ui/UILabel.h"

namespace platform {
namespace {
std::string titleOf(UIImagePickerControllerSourceType type) {
    switch (type) {
        case UIImagePickerControllerSourceType::SavedPhotosAlbum: return "Saved Photos";
        case UIImagePickerControllerSourceType::Camera: return "Camera";
        // Leaves the switch for the shared return, which also serves a value outside the
        // enumerators.
        case UIImagePickerControllerSourceType::PhotoLibrary: break;
    }
    return "Photos";
}

// The screen of the source: its title and a line that says what to do.
std::shared_ptr<UIViewController> sourceScreen(UIImagePickerControllerSourceType type) {
    auto screen = std::make_shared<UIViewController>();
    screen->setTitle(titleOf(type));
    auto hint = std::make_shared<UILabel>(Rect(10, 60, 300, 30));
    hint->setText("Choose a picture");
    screen->view()->addSubview(hint);
    return screen;
}
}  // namespace

UIImagePickerController::UIImagePickerController() : UINavigationController(sourceScreen(UIImagePickerControllerSourceType::PhotoLibrary)) {}

bool UIImagePickerController::isSourceTypeAvailable(UIImagePickerControllerSourceType type) {
    return type != UIImagePickerControllerSourceType::Camera;
}

void UIImagePickerController::setSourceType(UIImagePickerControllerSourceType type) {
    // Setting the same source again returns early, so a title changed by other code is not
    // overwritten.
    if (type == sourceType_) return;
    sourceType_ = type;
    if (auto top = topViewController()) top->setTitle(titleOf(type));
}

bool UIImagePickerController::pickImageAtPath(const std::string& path, std::string* error) {
    // Writes the reason if the caller wants it and returns false, so each check can fail in one
    // statement. On success the caller's string is left untouched.
    auto fail = [error](const std::string& why) {
        if (error) *error = why;
        return false;
    };
    // Only a regular file is read: a pipe or a device would hold the main
    // thread, a folder has no picture.
    if (!FileManager::fileExistsAtPath(path)) return fail("no file at " + path);
    if (!FileManager::fileSize(path)) return fail(path + " is not a regular file");
    auto image = UIImage::imageWithContentsOfFile(path);
    if (!image) return fail(path + " holds no picture");
    UIImagePickerMediaInfo media;
    media.originalImage = std::move(image);
    media.referencePath = path;
    // The result reports that the picture was read: it is true even when the delegate is gone.
    if (auto d = delegate()) d->imagePickerControllerDidFinishPickingMediaWithInfo(*this, media);
    return true;
}

void UIImagePickerController::cancel() {
    if (auto d = delegate()) d->imagePickerControllerDidCancel(*this);
}

}  // namespace platform
