#pragma once
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "media/PHAsset.h"

// One album of the photo library: a user album (a folder of the library) or
// one of the smart albums the library makes itself. Its assets are held
// newest first, ties by file name.
class PHAssetCollection {
public:
    static constexpr int64_t PHAssetCollectionTypeAlbum = 1;
    static constexpr int64_t PHAssetCollectionTypeSmartAlbum = 2;
    // Subtypes: a user album, and the two smart albums in their fixed order.
    static constexpr int64_t PHAssetCollectionSubtypeAlbumRegular = 2;
    static constexpr int64_t PHAssetCollectionSubtypeSmartAlbumSavedPhotos = 206;
    static constexpr int64_t PHAssetCollectionSubtypeSmartAlbumVideos = 202;

    PHAssetCollection(std::string localIdentifier, std::string localizedTitle, int64_t type, int64_t subtype,
                      std::vector<std::shared_ptr<PHAsset>> assets);

    const std::string& localIdentifier() const { return localIdentifier_; }
    const std::string& localizedTitle() const { return localizedTitle_; }
    int64_t assetCollectionType() const { return type_; }
    int64_t assetCollectionSubtype() const { return subtype_; }
    // Newest first by creation date; equal dates by file name.
    const std::vector<std::shared_ptr<PHAsset>>& assets() const { return assets_; }

    // The order of assets in an album: newest first, ties by file name.
    static bool newerFirst(const std::shared_ptr<PHAsset>& a, const std::shared_ptr<PHAsset>& b);

private:
    std::string localIdentifier_;
    std::string localizedTitle_;
    int64_t type_;
    int64_t subtype_;
    std::vector<std::shared_ptr<PHAsset>> assets_;
};
