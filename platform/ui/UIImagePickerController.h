#pragma once
#include <cstdint>
#include <memory>
#include <optional>
#include <string>

#include "platform/imaging/UIImage.h"
#include "platform/ui/UINavigationController.h"

namespace platform {

enum class UIImagePickerControllerSourceType : int64_t { PhotoLibrary = 0, Camera = 1, SavedPhotosAlbum = 2 };

// What the picker hands its delegate for a chosen picture.
struct UIImagePickerMediaInfo {
    std::shared_ptr<UIImage> originalImage;
    std::string mediaType = "public.image";
    // The file the picture was read from.
    std::optional<std::string> referencePath;
};

class UIImagePickerController;

// The picker's delegate; both operations are optional.
class UIImagePickerControllerDelegate {
public:
    virtual ~UIImagePickerControllerDelegate() = default;
    virtual void imagePickerControllerDidFinishPickingMediaWithInfo(UIImagePickerController&,
                                                                    const UIImagePickerMediaInfo&) {}
    virtual void imagePickerControllerDidCancel(UIImagePickerController&) {}
};

// The system's picture chooser: a navigation stack whose screen shows the
// chosen source. Nothing is browsed here: a person (the console's `pick`) or
// a test answers it with a picture file, which goes to the delegate as the
// chosen picture. The picker does not close itself; its delegate does.
class UIImagePickerController : public UINavigationController {
public:
    UIImagePickerController();

    // The photo library and the saved-photos album are there; a headless
    // device has no camera.
    static bool isSourceTypeAvailable(UIImagePickerControllerSourceType type);

    UIImagePickerControllerSourceType sourceType() const { return sourceType_; }
    void setSourceType(UIImagePickerControllerSourceType type);
    bool allowsEditing() const { return allowsEditing_; }
    void setAllowsEditing(bool allows) { allowsEditing_ = allows; }
    std::shared_ptr<UIImagePickerControllerDelegate> delegate() const { return delegate_.lock(); }
    void setDelegate(std::weak_ptr<UIImagePickerControllerDelegate> delegate) { delegate_ = std::move(delegate); }

    // A person chooses the picture of the file. Only a regular file that
    // holds a picture is taken; otherwise nothing goes to the delegate and
    // `error` says why.
    bool pickImageAtPath(const std::string& path, std::string* error = nullptr);
    // A person leaves without a picture.
    void cancel();

private:
    UIImagePickerControllerSourceType sourceType_ = UIImagePickerControllerSourceType::PhotoLibrary;
    bool allowsEditing_ = false;
    std::weak_ptr<UIImagePickerControllerDelegate> delegate_;
};

}  // namespace platform
