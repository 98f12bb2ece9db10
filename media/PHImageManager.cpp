/*
 * Turns requests for a library asset into an image, a player item, a media asset or an export
 * session. An image request is sized, wrapped in an ImageRequest and queued on the shared
 * thumbnail pool, where decodeRequest reads the file and posts its answers to the main run loop.
 * The other three go through answerVideoRequest, which starts a worker thread for each and calls
 * the handler there, so such a handler must itself move to the main thread for any screen work.
 * Both kinds draw their numbers from one counter.
 */
#include "media/PHImageManager.h"

#include <algorithm>
#include <cmath>

#include "core/CFileObject.h"
#include "platform/imaging/AVURLAsset.h"
#include "platform/imaging/ImageSource.h"
#include "platform/services/FileManager.h"
#include "platform/services/WorkerPool.h"
#include "platform/services/WorkerThread.h"
#include "platform/imaging/VideoFrameReader.h"
#include "platform/services/InstanceOwner.h"
#include "platform/services/RunLoop.h"

using namespace platform;

namespace {
// The small first picture of an opportunistic request: a quarter of the
// final size.
constexpr double kDegradedFactor = 0.25;

std::shared_ptr<UIImage> imageOf(std::shared_ptr<Bitmap> pixels) {
    if (!pixels) return nullptr;
    return UIImage::imageWithCGImage(std::move(pixels), 1.0, UIImageOrientationUp);
}

// Held by one request until its last answer is handed to the main thread,
// so that the handler (and what it holds) ends there.
struct ImageRequest {
    std::shared_ptr<PHAsset> asset;
    Size size;
    bool opportunistic = false;
    PHImageManager::ResultHandler handler;
};

// The posted block keeps the request alive until the handler has run. Callers copy their reference
// in for a degraded answer, since they still need the request, and move it in for the last one.
void answer(std::shared_ptr<ImageRequest> request, std::shared_ptr<UIImage> image, bool degraded) {
    RunLoop::main().post([request = std::move(request), image = std::move(image), degraded] {
        PHImageResultInfo info;
        info.degraded = degraded;
        if (request->handler) request->handler(image, info);
    });
}

// Thumbnails of pictures are asked for by their longer side alone, which is at least 1: a size of
// 400 by 300 gives 400.
int longSideOf(Size size) { return std::max(1, static_cast<int>(std::lround(std::max(size.width, size.height)))); }

// Runs on the thumbnail pool. An opportunistic request gets a small picture marked degraded and
// then the final one; other requests get the final one alone. The answer with `degraded` false is
// the last, whether or not it carries an image.
void decodeRequest(std::shared_ptr<ImageRequest> request) {
    const auto& asset = *request->asset;
    if (asset.mediaType() == PHAsset::PHAssetMediaTypeVideo) {
        // Both sides are kept at 1 or more, since a quarter of a very small size can round to 0.
        auto frame = [&](Size size) {
            return imageOf(VideoFrameReader::copyFrameAtTime(asset.path(), 0.0, std::max(1, int(std::lround(size.width))),
                                                             std::max(1, int(std::lround(size.height)))));
        };
        if (request->opportunistic) {
            auto small = frame({request->size.width * kDegradedFactor, request->size.height * kDegradedFactor});
            // When even the small frame can't be read, the full one is not tried, and the handler
            // hears once, with no image.
            if (!small) return answer(std::move(request), nullptr, false);
            answer(request, small, true);
        }
        // The frame is read before the request is moved away, because `asset` refers into the
        // request.
        auto image = frame(request->size);
        return answer(std::move(request), std::move(image), false);
    }
    auto source = ImageSource::createWithPath(asset.path());
    if (!source) return answer(std::move(request), nullptr, false);
    const int longSide = longSideOf(request->size);
    if (request->opportunistic) {
        // A final long side of 400 gives a first picture of 100.
        auto small = imageOf(source->createThumbnailAtIndex(0, std::max(1, int(std::lround(longSide * kDegradedFactor)))));
        if (!small) return answer(std::move(request), nullptr, false);
        answer(request, small, true);
    }
    auto image = imageOf(source->createThumbnailAtIndex(0, longSide));
    answer(std::move(request), std::move(image), false);
}
// Answers a video request once on a worker of its own: what `make` makes of
// the asset's file, or nothing with the reason (in the info) for an asset
// that is no video, whose file is gone, or of which nothing could be made.
template <class T>
void answerVideoRequest(const char* workerName, const std::shared_ptr<PHAsset>& asset,
                        std::function<void(const std::shared_ptr<T>&, const PHImageResultInfo&)> handler,
                        std::function<std::shared_ptr<T>(const std::string& path, std::string& why)> make) {
    // The handler sits in one shared holder, so the worker's job and the fallback at the end of
    // this function use the same one without copying it.
    auto held = std::make_shared<decltype(handler)>(std::move(handler));
    auto answerWith = [held](std::shared_ptr<T> made, std::optional<std::string> why) {
        PHImageResultInfo info;
        if (why) info.error = Error{*why, {}, {}, {}, {}, {}, "PHPhotosErrorDomain", 0};
        if (*held) (*held)(made, info);
    };
    // The job owns all it needs, as it can outlive this call. The asset is checked before its
    // file, so a null asset is never asked for its path.
    auto answer = [asset, answerWith, make = std::move(make)] {
        if (!asset || asset->mediaType() != PHAsset::PHAssetMediaTypeVideo) {
            return answerWith(nullptr, "The asset is no video.");
        }
        if (!FileManager::fileExistsAtPath(asset->path())) return answerWith(nullptr, "The video's file is gone.");
        std::string why;
        auto made = make(asset->path(), why);
        if (!made) return answerWith(nullptr, why);
        answerWith(std::move(made), std::nullopt);
    };
    // No thread to answer on: answered here, with nothing.
    if (!WorkerThread::create(workerName, answer)->start()) answerWith(nullptr, "No worker could start.");
}
}  // namespace

std::shared_ptr<PHImageManager> PHImageManager::defaultManager() { return InstanceOwner::shared<PHImageManager>(); }

// An asset of 4000 by 3000 in a target of 400 by 400 has the scales 0.1 and 0.133: fitting takes
// the smaller and gives 400 by 300, filling takes the larger and gives 533 by 400.
Size PHImageManager::resultSize(Size assetSize, Size targetSize, PHImageContentMode contentMode) {
    if (assetSize.width <= 0 || assetSize.height <= 0) return {0, 0};
    double scale = 1.0;
    if (targetSize.width > 0 && targetSize.height > 0) {
        const double sx = targetSize.width / assetSize.width, sy = targetSize.height / assetSize.height;
        // The cap at 1 keeps a small picture from being enlarged: 100 by 100 stays so in a target
        // of 400 by 400.
        scale = std::min(1.0, contentMode == PHImageContentMode::AspectFill ? std::max(sx, sy) : std::min(sx, sy));
    }
    // A long, thin picture keeps at least one pixel: 10000 by 10 fitted into 100 by 100 gives 100
    // by 1, not 100 by 0.
    return {std::max(1.0, std::round(assetSize.width * scale)), std::max(1.0, std::round(assetSize.height * scale))};
}

int32_t PHImageManager::requestImageForAsset(const std::shared_ptr<PHAsset>& asset, Size targetSize,
                                             PHImageContentMode contentMode, const PHImageRequestOptions& options,
                                             ResultHandler handler) {
    const int32_t number = nextRequest_++;
    auto request = std::make_shared<ImageRequest>();
    request->asset = asset;
    request->opportunistic = options.deliveryMode == PHImageRequestOptions::DeliveryMode::Opportunistic;
    request->handler = std::move(handler);
    if (!asset) {
        // A missing asset is also answered through the main run loop, like any other failure.
        answer(std::move(request), nullptr, false);
        return number;
    }
    request->size = resultSize({double(asset->pixelWidth()), double(asset->pixelHeight())}, targetSize, contentMode);
    // The job holds the only reference while it runs; a pool that stopped
    // drops it, and the request is answered with nothing.
    auto held = std::make_shared<std::shared_ptr<ImageRequest>>(request);
    // Moving the request out of the holder leaves the job empty, so a job that lingers in the pool
    // doesn't keep the handler alive.
    const bool queued = CFileObject::thumbnailPool().submit([held] { decodeRequest(std::move(*held)); });
    if (!queued) answer(std::move(request), nullptr, false);
    return number;
}

int32_t PHImageManager::requestPlayerItemForVideo(const std::shared_ptr<PHAsset>& asset,
                                                 const PHVideoRequestOptions& /*options*/, PlayerItemHandler handler) {
    answerVideoRequest<AVPlayerItem>("player item", asset, std::move(handler), [](const std::string& path, std::string&) {
        return AVPlayerItem::playerItemWithAsset(AVURLAsset::URLAssetWithURL(path));
    });
    // The number is drawn after the worker has started, so the handler can run before the caller
    // has it.
    return nextRequest_++;
}

int32_t PHImageManager::requestAVAssetForVideo(const std::shared_ptr<PHAsset>& asset,
                                              const PHVideoRequestOptions& /*options*/, AVAssetHandler handler) {
    answerVideoRequest<AVURLAsset>("video asset", asset, std::move(handler),
                                   [](const std::string& path, std::string&) { return AVURLAsset::URLAssetWithURL(path); });
    return nextRequest_++;
}

int32_t PHImageManager::requestExportSessionForVideo(const std::shared_ptr<PHAsset>& asset,
                                                     const PHVideoRequestOptions& /*options*/,
                                                     const std::string& exportPreset, ExportSessionHandler handler) {
    // The preset is captured by copy, because the worker may run after the caller's string is
    // gone.
    answerVideoRequest<AVAssetExportSession>(
        "export session", asset, std::move(handler), [exportPreset](const std::string& path, std::string& why) {
            auto session = AVAssetExportSession::exportSessionWithAssetPresetName(AVURLAsset::URLAssetWithURL(path),
                                                                                 exportPreset);
            if (!session) why = "The preset is not offered.";
            return session;
        });
    return nextRequest_++;
}
