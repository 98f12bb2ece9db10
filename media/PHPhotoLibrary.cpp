#include "media/PHPhotoLibrary.h"

#include "media/PhotoAssetReader.h"
#include "platform/services/Container.h"
#include "platform/services/FileManager.h"
#include "platform/services/InstanceOwner.h"
#include "platform/services/MainThread.h"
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
    QUILL_MAIN_THREAD("PHPhotoLibrary");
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
    // First the files of every album, then all of them read at once.
    PhotoAssetReader::FileList files;
    std::vector<std::pair<std::string, size_t>> albums;  // name, its first file's place
    const auto names = FileManager::contentsOfDirectory(root, false).value_or(std::vector<std::string>{});
    for (const auto& name : names) {
        const std::string path = TextUtils::pathByAppendingComponent(root, name);
        if (entryType(path) == FileType::regular) files.emplace_back(path, name);
    }
    const size_t savedCount = files.size();
    for (const auto& name : names) {
        const std::string path = TextUtils::pathByAppendingComponent(root, name);
        if (entryType(path) != FileType::directory) continue;
        albums.emplace_back(name, files.size());
        for (const auto& inner : FileManager::contentsOfDirectory(path, false).value_or(std::vector<std::string>{})) {
            const std::string innerPath = TextUtils::pathByAppendingComponent(path, inner);
            if (entryType(innerPath) == FileType::regular) files.emplace_back(innerPath, name + "/" + inner);
        }
    }
    const auto read = PhotoAssetReader::readAssets(files);
    const auto assetsIn = [&read](size_t from, size_t to) {
        std::vector<std::shared_ptr<PHAsset>> assets;
        for (size_t i = from; i < to; ++i)
            if (read[i]) assets.push_back(read[i]);
        return assets;
    };
    std::vector<std::shared_ptr<PHAsset>> saved = assetsIn(0, savedCount), videos;
    for (size_t a = 0; a < albums.size(); ++a) {
        auto assets = assetsIn(albums[a].second, a + 1 < albums.size() ? albums[a + 1].second : files.size());
        for (const auto& asset : assets) {
            if (asset->mediaType() == PHAsset::PHAssetMediaTypeVideo) videos.push_back(asset);
        }
        userAlbums_.push_back(std::make_shared<PHAssetCollection>(
            "album:" + albums[a].first, albums[a].first, PHAssetCollection::PHAssetCollectionTypeAlbum,
            PHAssetCollection::PHAssetCollectionSubtypeAlbumRegular, std::move(assets)));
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
