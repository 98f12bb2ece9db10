/*
 * Turns the library folder into two cached lists of albums, smart and user ones, and hands them
 * out by type. Both ways of reading end in install(), which rebuilds the lists from one listing:
 * scan() does so at once inside a fetch, reloadInBackground() when its worker run reports back.
 * The lists, the run in progress and its waiting callbacks are used without a lock, so they belong
 * to the main thread.
 */
#include "media/PHPhotoLibrary.h"

#include "media/PhotoAssetReader.h"
#include "platform/services/Container.h"
#include "platform/services/FileManager.h"
#include "platform/services/InstanceOwner.h"
#include "platform/services/MainThread.h"
#include "platform/services/TextUtils.h"
#include "platform/services/NotificationCenter.h"
#include "platform/ui/LibraryAuthorization.h"
#include "platform/ui/UIApplication.h"

using namespace platform;

std::shared_ptr<PHPhotoLibrary> PHPhotoLibrary::sharedPhotoLibrary() { return InstanceOwner::shared<PHPhotoLibrary>(); }

std::string PHPhotoLibrary::libraryPath() { return TextUtils::pathByAppendingComponent(Container::root(), kFolderName); }

std::vector<std::shared_ptr<PHAssetCollection>> PHPhotoLibrary::fetchAssetCollectionsWithType(int64_t type) {
    QUILL_MAIN_THREAD("PHPhotoLibrary");
    // A library the user refused to share shows nothing, whoever asks.
    const int64_t status = LibraryAuthorization::photoLibrary().authorizationStatus();
    if (status == LibraryAuthorization::kDenied || status == LibraryAuthorization::kRestricted) return {};
    // After reload() a fetch blocks here until the folder is read, even while a background run is
    // under way; that run later replaces the lists again.
    if (!scanned_) scan();
    if (type == PHAssetCollection::PHAssetCollectionTypeSmartAlbum) return smartAlbums_;
    if (type == PHAssetCollection::PHAssetCollectionTypeAlbum) return userAlbums_;
    return {};
}

void PHPhotoLibrary::scan() {
    const auto listing = PhotoLibraryScan::listFolder(libraryPath());
    install(listing, PhotoAssetReader::readAssets(listing.files));
}

void PHPhotoLibrary::reloadInBackground(std::function<void()> done) {
    QUILL_MAIN_THREAD("PHPhotoLibrary");
    observeTheEnd();
    if (done) waiting_.push_back(std::move(done));
    // The older run is dropped but its callbacks stay in waiting_, so the run started below
    // answers them.
    if (running_) running_->cancel();
    std::weak_ptr<PHPhotoLibrary> weak = shared_from_this();
    running_ = PhotoLibraryScan::start(libraryPath(), [weak](PhotoLibraryListing listing,
                                                              std::vector<std::shared_ptr<PHAsset>> read) {
        auto self = weak.lock();
        if (!self) return;
        // The run and the queue are both cleared before the callbacks are called, since one of
        // them may ask for another reload; that one then queues into an empty list instead of the
        // one being walked.
        self->running_.reset();
        self->install(listing, read);
        auto waiting = std::move(self->waiting_);
        self->waiting_.clear();
        for (auto& call : waiting) call();
    });
}

void PHPhotoLibrary::observeTheEnd() {
    if (observer_) return;
    observer_ = std::make_shared<int>(0);
    std::weak_ptr<PHPhotoLibrary> weak = shared_from_this();
    NotificationCenter::defaultCenter().addObserver(
        observer_, UIApplication::kDidEnterBackgroundNotification, [weak](const Notification&) {
            auto self = weak.lock();
            if (!self || !UIApplication::sharedApplication().isQuitting() || !self->running_) return;
            self->running_->cancel();
            self->running_.reset();
        });
}

PHPhotoLibrary::~PHPhotoLibrary() {
    if (running_) running_->cancel();
}

void PHPhotoLibrary::install(const PhotoLibraryListing& listing, const std::vector<std::shared_ptr<PHAsset>>& read) {
    scanned_ = true;
    smartAlbums_.clear();
    userAlbums_.clear();
    const auto& files = listing.files;
    const auto& albums = listing.albums;
    const size_t savedCount = listing.savedCount;
    // Relies on read having one entry per listed file, in the same order; a null entry is a file
    // that gave no asset.
    const auto assetsIn = [&read](size_t from, size_t to) {
        std::vector<std::shared_ptr<PHAsset>> assets;
        for (size_t i = from; i < to; ++i)
            if (read[i]) assets.push_back(read[i]);
        return assets;
    };
    std::vector<std::shared_ptr<PHAsset>> saved = assetsIn(0, savedCount), videos;
    // An album's number is the index of its first file, and the album ends where the next begins.
    // With savedCount 3, album starts 3 and 7 and 10 files, the saved ones are 0 to 2 and the
    // albums hold 3 to 6 and 7 to 9.
    for (size_t a = 0; a < albums.size(); ++a) {
        auto assets = assetsIn(albums[a].second, a + 1 < albums.size() ? albums[a + 1].second : files.size());
        for (const auto& asset : assets) {
            if (asset->mediaType() == PHAsset::PHAssetMediaTypeVideo) videos.push_back(asset);
        }
        userAlbums_.push_back(std::make_shared<PHAssetCollection>(
            "album:" + albums[a].first, albums[a].first, PHAssetCollection::PHAssetCollectionTypeAlbum,
            PHAssetCollection::PHAssetCollectionSubtypeAlbumRegular, std::move(assets)));
    }
    // Must come before saved is moved into its collection below, which leaves nothing here to
    // walk.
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
