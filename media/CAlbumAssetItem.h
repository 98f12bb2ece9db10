#pragma once
#include <memory>
#include <optional>
#include <string>

#include "media/PHAsset.h"
#include "platform/imaging/AffineTransform.h"
#include "platform/imaging/Geometry.h"
#include "platform/imaging/UIImage.h"

namespace platform {
class AVPlayerItem;
}
class CAlbumAssetItem;

// Told when an item's picture has loaded (or could not be made).
class CAlbumAssetDelegate {
public:
    virtual ~CAlbumAssetDelegate() = default;
    virtual void CAlbumAssetLoaded(CAlbumAssetItem& /*item*/) {}
    virtual platform::Size layoutSize() { return {}; }
};

// One picture or video of the photo library as the preview pager and the
// exporter see it: the asset, whether it is a video, and the picture loaded
// for it (a video's still). One load runs at a time; its result and the
// delegate's call come on the main thread. Main thread.
class CAlbumAssetItem : public std::enable_shared_from_this<CAlbumAssetItem> {
public:
    static constexpr const char* kImageErrorName = "image_error.png";

    const std::shared_ptr<PHAsset>& libAsset() const { return libAsset_; }
    void setLibAsset(std::shared_ptr<PHAsset> asset) { libAsset_ = std::move(asset); }
    bool isVideo() const { return isVideo_; }
    void setIsVideo(bool video) { isVideo_ = video; }
    const std::shared_ptr<platform::UIImage>& assetImage() const { return assetImage_; }
    void setAssetImage(std::shared_ptr<platform::UIImage> image) { assetImage_ = std::move(image); }
    std::shared_ptr<CAlbumAssetDelegate> finishDelegate() const { return finishDelegate_.lock(); }
    void setFinishDelegate(std::weak_ptr<CAlbumAssetDelegate> delegate) { finishDelegate_ = std::move(delegate); }
    const std::shared_ptr<platform::UIImage>& underlyingImage() const { return underlyingImage_; }
    void setUnderlyingImage(std::shared_ptr<platform::UIImage> image) { underlyingImage_ = std::move(image); }
    const std::shared_ptr<platform::AVPlayerItem>& assetVideo() const { return assetVideo_; }
    void setAssetVideo(std::shared_ptr<platform::AVPlayerItem> item) { assetVideo_ = std::move(item); }
    platform::Size videoNatureSize() const { return videoNatureSize_; }
    void setVideoNatureSize(platform::Size size) { videoNatureSize_ = size; }
    const platform::AffineTransform& videoPerferredTransform() const { return videoPerferredTransform_; }
    void setVideoPerferredTransform(const platform::AffineTransform& t) { videoPerferredTransform_ = t; }
    const std::optional<std::string>& imgPath() const { return imgPath_; }
    void setImgPath(std::optional<std::string> path) { imgPath_ = std::move(path); }

    // Stores the delegate and loads; answers YES.
    bool loadAssetWithDelegate(std::weak_ptr<CAlbumAssetDelegate> delegate);
    // Loads the picture unless a load runs: at once when it is there, else
    // through the photo library at the export size of the settings.
    void loadAsset();
    // Ends a load and tells the delegate.
    void imageLoadingComplete();
    // Decodes underlyingImage on the thumbnail pool into assetImage, then
    // ends the load on the main thread.
    void decompressImageAndFinishLoading();
    // Drops the picture (unless a load runs) and the delegate; the asset and
    // its kind stay.
    void cleanupLoadedResult();

    // Whether a load runs (tests and the pager's checks).
    bool isLoading() const { return loadingInProgress_; }

private:
    std::shared_ptr<PHAsset> libAsset_;
    bool isVideo_ = false;
    std::shared_ptr<platform::UIImage> assetImage_;
    std::weak_ptr<CAlbumAssetDelegate> finishDelegate_;
    std::shared_ptr<platform::UIImage> underlyingImage_;
    bool loadingInProgress_ = false;
    std::shared_ptr<platform::AVPlayerItem> assetVideo_;
    platform::Size videoNatureSize_;
    platform::AffineTransform videoPerferredTransform_;
    std::optional<std::string> imgPath_;
};
