#pragma once
#include <memory>
#include <optional>
#include <string>

#include "media/PHAsset.h"
#include "platform/imaging/UIImage.h"

// One picture or video of an album as the photo grid lists it, with the
// grid's selection mark.
class PhotoAlbumAsset {
public:
    const std::shared_ptr<PHAsset>& libAsset() const { return libAsset_; }
    void setLibAsset(std::shared_ptr<PHAsset> asset) { libAsset_ = std::move(asset); }
    const std::shared_ptr<platform::UIImage>& assetImage() const { return assetImage_; }
    void setAssetImage(std::shared_ptr<platform::UIImage> image) { assetImage_ = std::move(image); }
    bool isSelected() const { return isSelected_; }
    void setIsSelected(bool selected) { isSelected_ = selected; }
    bool isOniCloud() const { return isOniCloud_; }
    void setIsOniCloud(bool onICloud) { isOniCloud_ = onICloud; }

    // The name of the asset's file, with its extension.
    std::optional<std::string> getFileName() const {
        return libAsset_ ? libAsset_->valueForKey("filename") : std::nullopt;
    }

private:
    std::shared_ptr<PHAsset> libAsset_;
    std::shared_ptr<platform::UIImage> assetImage_;
    bool isSelected_ = false;
    bool isOniCloud_ = false;
};
