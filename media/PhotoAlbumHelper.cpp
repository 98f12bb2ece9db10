/*
 * Loads albums, their assets and single pictures for the photo screens, and writes files into the
 * library one after another. The loads share one delegate slot, so a report goes to whoever holds
 * the slot when it is made. The album load answers after a background read; the other two report
 * before they return, while posters and pictures arrive through weak references. For saving,
 * saveEach() turns the asynchronous writes into a sequence by waiting for each in the main run
 * loop.
 */
#include "media/PhotoAlbumHelper.h"

#include <limits>

#include "core/CFileObject.h"
#include "core/Utils.h"
#include "media/ALAssetsLibrary.h"
#include "media/PHImageManager.h"
#include "media/PHPhotoLibrary.h"
#include "platform/services/Device.h"
#include "platform/services/InstanceOwner.h"
#include "platform/services/MainThread.h"
#include "platform/services/RunLoop.h"
#include "platform/services/TextUtils.h"

using namespace platform;

namespace {
// Lower case and without the dot, as canSaveImageToPhotoAlbum() compares them.
constexpr const char* kPictureExtensions[] = {"bmp", "png", "jpg", "jpeg", "tiff", "tif", "gif", "ico", "heic"};
constexpr const char* kImageErrorName = "image_error.png";

void fillGroups(PhotoAlbumHelper::GroupList& groups, int64_t type) {
    // Points become pixels here: 40 points at a scale of 2 ask for 80 by 80. An unknown scale
    // counts as 1.
    const double side = PhotoAlbumHelper::kPosterSide * Device::currentDevice().screenScale().value_or(1.0);
    for (const auto& collection : PHPhotoLibrary::sharedPhotoLibrary()->fetchAssetCollectionsWithType(type)) {
        const auto& assets = collection->assets();
        // Besides leaving out empty albums, this guarantees that front() below has an asset.
        if (assets.empty()) continue;
        auto group = std::make_shared<PhotoAlbumGroup>();
        group->setLibGroup(collection);
        group->setAssetCount(static_cast<int64_t>(assets.size()));
        PHImageRequestOptions options;
        options.resizeMode = PHImageRequestOptions::ResizeMode::Fast;
        // A pending request must not keep alive a group that a newer load has thrown out of the
        // list.
        std::weak_ptr<PhotoAlbumGroup> weak = group;
        // Each picture that comes replaces the one before: a quick small one
        // first, then the poster itself. A poster that cannot be made stays empty.
        PHImageManager::defaultManager()->requestImageForAsset(
            assets.front(), {side, side}, PHImageContentMode::AspectFill, options,
            [weak](const std::shared_ptr<UIImage>& image, const PHImageResultInfo&) {
                auto held = weak.lock();
                if (held && image) held->setPostImage(image);
            });
        groups.push_back(group);
    }
}
}  // namespace

std::shared_ptr<PhotoAlbumHelper> PhotoAlbumHelper::sharePhotoAlbum() { return InstanceOwner::shared<PhotoAlbumHelper>(); }

void PhotoAlbumHelper::asynchronizeLoadFullPhotoAlbumWithDelegate(const std::weak_ptr<PhotoAlbumHelperLoadData>& delegate) {
    QUILL_MAIN_THREAD("PhotoAlbumHelper");
    delegate_ = delegate;
    allGroup_->clear();
    // The folder is read on workers; the groups are made here once it has
    // been, and the delegate of the last load is told.
    std::weak_ptr<int> alive = alive_;
    // The callback waits in the library, which does not own the helper, so alive is tested before
    // this is touched.
    PHPhotoLibrary::sharedPhotoLibrary()->reloadInBackground([this, alive] {
        if (!alive.lock()) return;
        // Cleared again because overlapping loads leave one callback each in the library, and they
        // all run after the last read; without this the second one would list the albums twice.
        allGroup_->clear();
        fillGroups(*allGroup_, PHAssetCollection::PHAssetCollectionTypeSmartAlbum);
        fillGroups(*allGroup_, PHAssetCollection::PHAssetCollectionTypeAlbum);
        if (auto d = delegate_.lock()) d->photoAlbumHelperCompletedWithFailResultAndError(false, std::nullopt);
    });
}

// Does its work before returning, in the order the collection gives. The list is refilled in
// place, so a grid holding the same list sees the change; the items are new objects, so selection
// marks and pictures of the old ones are not carried over. A group that is null or has no
// collection is only reported.
void PhotoAlbumHelper::asynchronizeLoadAlbumGroupWithDelegate(const std::shared_ptr<PhotoAlbumGroup>& group,
                                                              const std::weak_ptr<PhotoAlbumHelperLoadData>& delegate) {
    QUILL_MAIN_THREAD("PhotoAlbumHelper");
    delegate_ = delegate;
    if (group && group->libGroup()) {
        auto& list = *group->assetsArr();
        list.clear();
        for (const auto& asset : group->libGroup()->assets()) {
            auto item = std::make_shared<PhotoAlbumAsset>();
            item->setLibAsset(asset);
            list.push_back(item);
        }
    }
    if (auto d = delegate_.lock()) d->photoAlbumHelperLoadGroupFailResultAndError(group, false, std::nullopt);
}

void PhotoAlbumHelper::asynchronizeLoadPhotoWithDelegate(const std::shared_ptr<PhotoAlbumAsset>& item,
                                                         const std::weak_ptr<PhotoAlbumHelperLoadData>& delegate) {
    QUILL_MAIN_THREAD("PhotoAlbumHelper");
    delegate_ = delegate;
    if (!item || !item->libAsset()) {
        if (auto d = delegate_.lock()) d->photoAlbumHelperLoadPhotoFailResultAndError(nullptr, true, std::nullopt);
        return;
    }
    PHImageRequestOptions options;
    options.resizeMode = PHImageRequestOptions::ResizeMode::Fast;
    options.deliveryMode = PHImageRequestOptions::DeliveryMode::HighQualityFormat;
    options.networkAccessAllowed = true;
    std::weak_ptr<PhotoAlbumAsset> weak = item;
    PHImageManager::defaultManager()->requestImageForAsset(
        item->libAsset(), Utils::getDefaultPhotoSize(), PHImageContentMode::AspectFit, options,
        [weak](const std::shared_ptr<UIImage>& image, const PHImageResultInfo&) {
            // When no picture comes, the error picture takes its place in the item.
            if (auto held = weak.lock()) held->setAssetImage(image ? image : UIImage::imageNamed(kImageErrorName));
        });
    // The request answers later: the report carries what the item holds now.
    if (auto d = delegate_.lock()) d->photoAlbumHelperLoadPhotoFailResultAndError(item->assetImage(), false, std::nullopt);
}

bool PhotoAlbumHelper::canSaveImageToPhotoAlbum(const std::string& path) {
    // Only the name counts: "A.JPG" gives jpg and passes, while a name without an extension does
    // not.
    const std::string ext = TextUtils::asciiLowercase(TextUtils::pathExtension(path));
    for (const char* known : kPictureExtensions) {
        if (ext == known) return true;
    }
    return false;
}

bool PhotoAlbumHelper::canSaveVideoToPhotoAlbum(const std::string& path) { return CFileObject::fileIsVidoe(path); }

bool PhotoAlbumHelper::canSaveImgOrVideoToPhotoAlbum(const std::string& path) {
    return canSaveImageToPhotoAlbum(path) || canSaveVideoToPhotoAlbum(path);
}

// One unsuitable path refuses the whole list; an empty list passes.
bool PhotoAlbumHelper::canSaveImgAndVideoToPhotoAlbum(const std::vector<std::string>& paths) {
    for (const auto& path : paths) {
        if (!canSaveImgOrVideoToPhotoAlbum(path)) return false;
    }
    return true;
}

// The return value says only that the write was handed over; its outcome reaches the completion.
bool PhotoAlbumHelper::saveImageCompleteBlock(const std::string& path, WriteCompletion completion) {
    QUILL_MAIN_THREAD("PhotoAlbumHelper");
    // Written from the picture's bitmap: an animated GIF arrives as its first picture.
    auto image = UIImage::imageWithContentsOfFile(path);
    ALAssetsLibrary().writeImageToSavedPhotosAlbum(image, TextUtils::lastPathComponent(path), std::move(completion));
    return true;
}

bool PhotoAlbumHelper::saveVideoCompleteBlock(const std::string& path, WriteCompletion completion) {
    QUILL_MAIN_THREAD("PhotoAlbumHelper");
    ALAssetsLibrary().writeVideoAtPathToSavedPhotosAlbum(path, std::move(completion));
    return true;
}

bool PhotoAlbumHelper::saveImageAndVideoCompleteBlock(const std::vector<std::string>& paths,
                                                      CountCompletion completion) {
    QUILL_MAIN_THREAD("PhotoAlbumHelper");
    return saveEach(paths, false, true, std::move(completion));
}

bool PhotoAlbumHelper::saveImagesCompleteBlock(const std::vector<std::string>& paths, CountCompletion completion) {
    QUILL_MAIN_THREAD("PhotoAlbumHelper");
    // Empties the shared list in place, so whoever shows it has no groups until the next full
    // load.
    clearLibMem();
    return saveEach(paths, true, false, std::move(completion));
}

// Depends on each write calling its completion exactly once: the wait has no time limit, and a
// second call would bring the count to the total too early. A failed write still counts as
// processed and does not stop the rest, so three paths with one failure give the completion 3 and
// 2.
bool PhotoAlbumHelper::saveEach(const std::vector<std::string>& paths, bool picturesOnly, bool dropCompletion,
                                CountCompletion completion) {
    struct Counts {
        int64_t processed = 0;
        int64_t saved = 0;
        CountCompletion completion;
    };
    auto counts = std::make_shared<Counts>();
    counts->completion = std::move(completion);
    const int64_t total = static_cast<int64_t>(paths.size());
    for (auto it = paths.rbegin(); it != paths.rend(); ++it) {
        auto done = std::make_shared<bool>(false);
        auto written = [counts, total, done, dropCompletion](const std::optional<std::string>&,
                                                             const std::optional<Error>& error) {
            if (!error) ++counts->saved;
            ++counts->processed;
            if (counts->processed == total && counts->completion) {
                // Copied first, so that the function stays alive while it runs even when the
                // stored one is let go.
                auto call = counts->completion;
                if (dropCompletion) counts->completion = nullptr;
                call(counts->processed, counts->saved);
            }
            *done = true;
        };
        // With picturesOnly each path is written as a picture, whatever its name; otherwise that
        // happens to whatever is not a video by name.
        if (!picturesOnly && canSaveVideoToPhotoAlbum(*it)) {
            saveVideoCompleteBlock(*it, written);
        } else {
            saveImageCompleteBlock(*it, written);
        }
        // One file at a time: the loop keeps turning (screen, timers, the
        // write's completion) until this write has answered.
        RunLoop::main().runUntil([done] { return *done; }, std::numeric_limits<double>::infinity());
    }
    return true;
}
