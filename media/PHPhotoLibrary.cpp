#include "media/PHPhotoLibrary.h"

#include "media/PhotoAssetReader.h"
#include "platform/services/Container.h"
#include "platform/services/FileManager.h"
#include "platform/services/InstanceOwner.h"
#include "platform/services/TextUtils.h"
#include "platform/ui/LibraryAuthorization.h"

using namespace platform;

namespace {
std::optional<FileType> entryType(const std::string& path) {
    auto attributes = FileManager::attributesOfItem(path);
    if (!attributes) return std::nullopt;
    return attributes->type;
}
}  // namespace

std::shared_ptr<PHPhotoLibrary> PHPhotoLibrary::sharedPhotoLibrary() { return InstanceOwner::shared<PHPhotoLibrary>(); }

std::string PHPhotoLibrary::libraryPath() { return TextUtils::pathByAppendingComponent(Container::root(), kFolderName); }

std::vector<std::shared_ptr<PHAssetCollection>> PHPhotoLibrary::fetchAssetCollectionsWithType(int64_t type) {
    // A library the user refused to share shows nothing, whoever asks.
    const int64_t status = LibraryAuthorization::photoLibrary().authorizationStatus();
    if (status == LibraryAuthorization::kDenied || status == LibraryAuthorization::kRestricted) return {};
    if (!scanned_) scan();
    if (type == PHAssetCollection::PHAssetCollectionTypeSmartAlbum) return smartAlbums_;
    if (type == PHAssetCollection::PHAssetCollectionTypeAlbum) return userAlbums_;
    return {};
}

void PHPhotoLibrary::scan() {
    scanned_ = true;
    smartAlbums_.clear();
    userAlbums_.clear();
    const std::string root = libraryPath();
    std::vector<std::shared_ptr<PHAsset>> saved, videos;
    const auto names = FileManager::contentsOfDirectory(root, false).value_or(std::vector<std::string>{});
    for (const auto& name : names) {
        const std::string path = TextUtils::pathByAppendingComponent(root, name);
        const auto type = entryType(path);
        if (type == FileType::regular) {
            if (auto asset = PhotoAssetReader::readAsset(path, name)) saved.push_back(asset);
        } else if (type == FileType::directory) {
            std::vector<std::shared_ptr<PHAsset>> assets;
            for (const auto& inner : FileManager::contentsOfDirectory(path, false).value_or(std::vector<std::string>{})) {
                const std::string innerPath = TextUtils::pathByAppendingComponent(path, inner);
                if (entryType(innerPath) != FileType::regular) continue;
                if (auto asset = PhotoAssetReader::readAsset(innerPath, name + "/" + inner)) assets.push_back(asset);
            }
            for (const auto& asset : assets) {
                if (asset->mediaType() == PHAsset::PHAssetMediaTypeVideo) videos.push_back(asset);
            }
            userAlbums_.push_back(std::make_shared<PHAssetCollection>(
                "album:" + name, name, PHAssetCollection::PHAssetCollectionTypeAlbum,
                PHAssetCollection::PHAssetCollectionSubtypeAlbumRegular, std::move(assets)));
        }
    }
    for (const auto& asset : saved) {
        if (asset->mediaType() == PHAsset::PHAssetMediaTypeVideo) videos.push_back(asset);
    }
    smartAlbums_.push_back(std::make_shared<PHAssetCollection>(
        "smart:saved", kSavedPhotosTitle, PHAssetCollection::PHAssetCollectionTypeSmartAlbum,
        PHAssetCollection::PHAssetCollectionSubtypeSmartAlbumSavedPhotos, std::move(saved)));
    smartAlbums_.push_back(std::make_shared<PHAssetCollection>(
        "smart:videos", kVideosTitle, PHAssetCollection::PHAssetCollectionTypeSmartAlbum,
        PHAssetCollection::PHAssetCollectionSubtypeSmartAlbumVideos, std::move(videos)));
}
