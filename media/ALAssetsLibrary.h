#pragma once
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "platform/imaging/UIImage.h"
#include "platform/services/Error.h"

// Writes into the photo library's "Saved Photos" album (the files directly
// in the library folder). A picture is written as a new file from its
// bitmap, a video as a copy of its file. A file is given the name it asks
// for, or its first free form ("a 2.jpg") when that is taken: nothing in the
// library is replaced. The completion always comes, on the main thread,
// with the new asset's URL or an error.
class ALAssetsLibrary {
public:
    using WriteCompletion =
        std::function<void(const std::optional<std::string>& assetURL, const std::optional<platform::Error>& error)>;

    // A picture named `fileName`: JPEG when that name says JPEG, PNG
    // otherwise (the name then ends in ".png"). The picture is written
    // upright.
    void writeImageToSavedPhotosAlbum(const std::shared_ptr<platform::UIImage>& image, const std::string& fileName,
                                      WriteCompletion completion);
    // A copy of the video at the path, under its own name; refused unless
    // the media opening opens it.
    void writeVideoAtPathToSavedPhotosAlbum(const std::string& path, WriteCompletion completion);

    // The URL of an asset by its id: "assets-library://asset/asset.EXT?id=ID&ext=EXT".
    static std::string assetURLForIdentifier(const std::string& localIdentifier);
};
