#pragma once
#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>

#include "media/PHAsset.h"
#include "media/PHImageRequestOptions.h"
#include "platform/imaging/AVPlayerItem.h"
#include "platform/imaging/AVURLAsset.h"
#include "platform/imaging/AVAssetExportSession.h"
#include "platform/imaging/Geometry.h"
#include "platform/imaging/UIImage.h"

// Pictures of the photo library's assets at a size in pixels: a picture
// decoded from its file, a video's first frame. The decoding runs on the
// thumbnail pool; every answer comes on the main thread. A file that does
// not decode is answered once, with no picture. A video's player item is
// answered on a worker of its own.
class PHImageManager {
public:
    using ResultHandler =
        std::function<void(const std::shared_ptr<platform::UIImage>& image, const PHImageResultInfo& info)>;

    // The manager of the current owner.
    static std::shared_ptr<PHImageManager> defaultManager();
    virtual ~PHImageManager() = default;

    // A target size of Utils::kFullPhotoSize (or any size not above 0) asks
    // for the asset's own size; a picture is never enlarged. Answers the
    // request's number.
    virtual int32_t requestImageForAsset(const std::shared_ptr<PHAsset>& asset, platform::Size targetSize,
                                 PHImageContentMode contentMode, const PHImageRequestOptions& options,
                                 ResultHandler handler);

    // A player item over a video asset's file, answered once on a worker
    // thread (not the main thread): no item, with the reason in the info,
    // for an asset that is no video or whose file is gone. The item's asset
    // loads when a player takes it. Answers the request's number.
    using PlayerItemHandler = std::function<void(const std::shared_ptr<platform::AVPlayerItem>& item,
                                                 const PHImageResultInfo& info)>;
    virtual int32_t requestPlayerItemForVideo(const std::shared_ptr<PHAsset>& asset,
                                              const PHVideoRequestOptions& options, PlayerItemHandler handler);

    // A media asset over a video asset's file (its URL is the file's path),
    // answered once on a worker thread (not the main thread): none, with the
    // reason in the info, for an asset that is no video or whose file is
    // gone. Answers the request's number.
    using AVAssetHandler =
        std::function<void(const std::shared_ptr<platform::AVURLAsset>& asset, const PHImageResultInfo& info)>;
    virtual int32_t requestAVAssetForVideo(const std::shared_ptr<PHAsset>& asset, const PHVideoRequestOptions& options,
                                           AVAssetHandler handler);

    // An export session over a video asset's file, for that preset, answered
    // once on a worker thread: none, with the reason in the info, for an
    // asset that is no video or whose file is gone, or a preset the session
    // does not offer. Answers the request's number.
    using ExportSessionHandler = std::function<void(const std::shared_ptr<platform::AVAssetExportSession>& session,
                                                    const PHImageResultInfo& info)>;
    virtual int32_t requestExportSessionForVideo(const std::shared_ptr<PHAsset>& asset,
                                                 const PHVideoRequestOptions& options, const std::string& exportPreset,
                                                 ExportSessionHandler handler);

    // The size in pixels a request answers for an asset of that upright
    // size: fitted or filled into the target, never larger than the asset.
    static platform::Size resultSize(platform::Size assetSize, platform::Size targetSize,
                                     PHImageContentMode contentMode);

private:
    std::atomic<int32_t> nextRequest_{1};
};
