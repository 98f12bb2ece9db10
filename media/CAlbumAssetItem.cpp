/*
 * Loads a library asset's picture and tells a delegate when it is there. loadAsset requests the
 * picture, and decompressImageAndFinishLoading redraws an underlying image on the thumbnail pool;
 * both end in imageLoadingComplete, which clears the loading flag and calls the delegate. The
 * item's state changes on the main thread only, so background work posts its result there.
 * Callbacks hold the item weakly, and a result for an item that has gone is dropped.
 */
#include "media/CAlbumAssetItem.h"

#include "core/CFileObject.h"
#include "core/Utils.h"
#include "media/PHImageManager.h"
#include "platform/imaging/ImageOrientation.h"
#include "platform/imaging/ImageSource.h"
#include "platform/services/MainThread.h"
#include "platform/services/RunLoop.h"
#include "platform/services/WorkerPool.h"

using namespace platform;

bool CAlbumAssetItem::loadAssetWithDelegate(std::weak_ptr<CAlbumAssetDelegate> delegate) {
    QUILL_MAIN_THREAD("CAlbumAssetItem");
    // Replaced even while a load is running, so the delegate given last is the one told when it
    // ends.
    finishDelegate_ = std::move(delegate);
    loadAsset();
    return true;
}

void CAlbumAssetItem::loadAsset() {
    QUILL_MAIN_THREAD("CAlbumAssetItem");
    if (loadingInProgress_) return;
    loadingInProgress_ = true;
    // With a picture already held, the delegate is called before this method returns.
    if (assetImage_) {
        imageLoadingComplete();
        return;
    }
    PHImageRequestOptions options;
    options.resizeMode = PHImageRequestOptions::ResizeMode::Fast;
    options.deliveryMode = PHImageRequestOptions::DeliveryMode::HighQualityFormat;
    options.networkAccessAllowed = true;
    std::weak_ptr<CAlbumAssetItem> weak = shared_from_this();
    // The library answers on the main thread, so the picture is stored and
    // the delegate told there.
    PHImageManager::defaultManager()->requestImageForAsset(
        libAsset_, Utils::getDefaultPhotoSize(), PHImageContentMode::AspectFit, options,
        [weak](const std::shared_ptr<UIImage>& image, const PHImageResultInfo&) {
            auto item = weak.lock();
            if (!item) return;
            // A request that brings no picture stores the error image instead and completes in the
            // same way, so the delegate is told in either case.
            item->assetImage_ = image ? image : UIImage::imageNamed(kImageErrorName);
            item->imageLoadingComplete();
        });
}

void CAlbumAssetItem::imageLoadingComplete() {
    QUILL_MAIN_THREAD("CAlbumAssetItem");
    // Cleared before the delegate is called, so that from its callback it can start another load
    // or have cleanupLoadedResult release the picture.
    loadingInProgress_ = false;
    underlyingImage_.reset();
    if (auto delegate = finishDelegate_.lock()) delegate->CAlbumAssetLoaded(*this);
}

void CAlbumAssetItem::decompressImageAndFinishLoading() {
    QUILL_MAIN_THREAD("CAlbumAssetItem");
    if (!underlyingImage_) {
        imageLoadingComplete();
        return;
    }
    // The pool's job keeps its own reference, since imageLoadingComplete may reset
    // underlyingImage_ while the drawing is under way.
    auto source = underlyingImage_;
    std::weak_ptr<CAlbumAssetItem> weak = shared_from_this();
    auto finish = [weak](std::shared_ptr<UIImage> drawn) {
        RunLoop::main().post([weak, drawn = std::move(drawn)] {
            auto item = weak.lock();
            if (!item) return;
            // When the drawing failed, assetImage_ keeps what it had and the load still completes.
            if (drawn) item->assetImage_ = drawn;
            item->imageLoadingComplete();
        });
    };
    const bool queued = CFileObject::thumbnailPool().submit([source, finish] {
        // Drawn once, upright, so that showing it needs no more decoding.
        std::shared_ptr<UIImage> drawn;
        if (const auto& stored = source->CGImage()) {
            const bool sideways = orientationIsSideways(source->imageOrientation());
            // The target size is the upright one, so width and height change places for a sideways
            // picture.
            auto pixels = drawUpright(*stored, source->imageOrientation(), sideways ? stored->height() : stored->width(),
                                      sideways ? stored->width() : stored->height());
            if (pixels) drawn = UIImage::imageWithCGImage(std::move(pixels), source->scale(), UIImageOrientationUp);
        }
        finish(std::move(drawn));
    });
    // A pool that takes no more work still leads to a completion, posted to the main loop without
    // a drawn picture.
    if (!queued) finish(nullptr);
}

void CAlbumAssetItem::cleanupLoadedResult() {
    QUILL_MAIN_THREAD("CAlbumAssetItem");
    // During a load the picture is left alone, but the delegate is dropped either way, so the
    // pending load ends without telling anyone unless a new delegate is set.
    if (!loadingInProgress_) assetImage_.reset();
    finishDelegate_.reset();
}
