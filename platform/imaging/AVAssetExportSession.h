#pragma once
#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>

#include "platform/imaging/AVURLAsset.h"
#include "platform/services/Error.h"

namespace platform {

enum class AVAssetExportSessionStatus : int64_t {
    Unknown = 0,
    Waiting = 1,
    Exporting = 2,
    Completed = 3,
    Failed = 4,
    Cancelled = 5,
};

// The one preset there is: the packets are copied, never re-encoded.
inline constexpr const char* AVAssetExportPresetPassthrough = "AVAssetExportPresetPassthrough";

// Output file types.
inline constexpr const char* AVFileTypeAppleM4A = "m4a";
inline constexpr const char* AVFileTypeWAVE = "wav";
inline constexpr const char* AVFileTypeAIFF = "aiff";
inline constexpr const char* AVFileTypeAppleM4V = "m4v";
inline constexpr const char* AVFileTypeQuickTimeMovie = "mov";

// Copies an asset's audio and video packets into a new file of another
// container. Cover pictures, subtitles and data streams are left out. A codec
// the output type cannot hold fails the export (WAVE and AIFF hold PCM only,
// M4A audio only); so does an output file that already exists, which is
// never replaced. A failed or cancelled export removes the file it began.
// What the muxer holds while it interleaves the streams is bounded: packets
// whose times would have it hold more fail the export.
// The export runs on a worker of its own, which also runs the completion.
class AVAssetExportSession : public std::enable_shared_from_this<AVAssetExportSession> {
public:
    static constexpr const char* kErrorDomain = AVURLAsset::kErrorDomain;
    static constexpr int64_t kErrorUnknown = -11800;
    static constexpr int64_t kErrorOutOfMemory = -11801;
    static constexpr int64_t kErrorFileAlreadyExists = -11823;
    static constexpr int64_t kErrorCannotOpen = -11829;
    static constexpr int64_t kErrorIncompatible = -11838;
    static constexpr int64_t kErrorCannotWrite = -11840;

    // None without an asset or for a preset other than passthrough.
    static std::shared_ptr<AVAssetExportSession> exportSessionWithAssetPresetName(std::shared_ptr<AVURLAsset> asset,
                                                                                 const std::string& presetName);

    const std::shared_ptr<AVURLAsset>& asset() const { return asset_; }
    // A file path.
    std::string outputURL() const;
    void setOutputURL(std::string path);
    std::string outputFileType() const;
    void setOutputFileType(std::string type);

    // Starts the export once; the handler runs on the export's worker when it
    // has ended. A second call does nothing.
    void exportAsynchronouslyWithCompletionHandler(std::function<void()> handler);
    // Ends an export under way (or one not yet started) as cancelled.
    void cancelExport();

    AVAssetExportSessionStatus status() const { return status_.load(); }
    std::optional<Error> error() const;
    // 0..1, by the time of the packets written.
    float progress() const { return progress_.load(); }

    AVAssetExportSession(std::shared_ptr<AVURLAsset> asset) : asset_(std::move(asset)) {}

private:
    struct Outcome {
        AVAssetExportSessionStatus status = AVAssetExportSessionStatus::Failed;
        std::optional<Error> error;
    };
    Outcome run(const std::optional<std::string>& source, const std::string& output, const std::string& type);
    void finish(Outcome outcome, std::function<void()> handler);

    const std::shared_ptr<AVURLAsset> asset_;
    mutable std::mutex mutex_;
    std::string outputURL_;
    std::string outputFileType_;
    std::optional<Error> error_;
    bool started_ = false;
    std::atomic<AVAssetExportSessionStatus> status_{AVAssetExportSessionStatus::Unknown};
    std::atomic<float> progress_{0.0f};
    std::atomic<bool> cancelled_{false};
};

}  // namespace platform
