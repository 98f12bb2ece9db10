#pragma once
#include <cstdint>
#include <memory>
#include <vector>

#include "media/PHAssetCollection.h"
#include "media/PhotoAlbumAsset.h"
#include "platform/imaging/UIImage.h"

// One album as the photo screens list it: its collection, its poster and,
// after a group load, its assets newest first.
class PhotoAlbumGroup {
public:
    using AssetList = std::vector<std::shared_ptr<PhotoAlbumAsset>>;

    const std::shared_ptr<PHAssetCollection>& libGroup() const { return libGroup_; }
    void setLibGroup(std::shared_ptr<PHAssetCollection> group) { libGroup_ = std::move(group); }
    const std::shared_ptr<platform::UIImage>& postImage() const { return postImage_; }
    void setPostImage(std::shared_ptr<platform::UIImage> image) { postImage_ = std::move(image); }
    // The list itself: the photo grid takes it as its data.
    const std::shared_ptr<AssetList>& assetsArr() const { return assetsArr_; }
    void setAssetsArr(std::shared_ptr<AssetList> assets) { assetsArr_ = std::move(assets); }
    int64_t assetCount() const { return assetCount_; }
    void setAssetCount(int64_t count) { assetCount_ = count; }

private:
    std::shared_ptr<PHAssetCollection> libGroup_;
    std::shared_ptr<platform::UIImage> postImage_;
    std::shared_ptr<AssetList> assetsArr_ = std::make_shared<AssetList>();
    int64_t assetCount_ = 0;
};
