#pragma once
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "platform/imaging/CMTime.h"
#include "platform/services/Error.h"

namespace platform {

// Load state of one key of an asset.
enum class AVKeyValueStatus : int64_t { Unknown = 0, Loading = 1, Loaded = 2, Failed = 3, Cancelled = 4 };

// A song or video file as a media asset. Its keys ("tracks", "playable",
// "duration") are loaded on a worker thread, which also runs the completion;
// until then the answers are those of an asset that knows nothing. The file
// is outside input: it is opened only through MediaFileOpener, and a file
// that cannot be opened fails its keys with an error.
//
// URLs: an absolute path names a local file; any other URL goes through the
// resolver installed for them (none installed: the keys fail).
class AVURLAsset : public std::enable_shared_from_this<AVURLAsset> {
public:
    static constexpr const char* kErrorDomain = "AVFoundationErrorDomain";
    static constexpr int64_t kErrorCannotOpen = -11829;
    static constexpr int64_t kErrorUnknownKey = -11800;

    static std::shared_ptr<AVURLAsset> URLAssetWithURL(const std::string& url);

    // The resolver of the URLs that are no file URLs: the path of the file
    // the URL stands for, or none (PlatformHooks::assetURLResolver). Tests
    // hold a load on its worker before the file is read
    // (PlatformHooks::assetLoad).
    using Resolver = std::function<std::optional<std::string>(const std::string& url)>;

    const std::string& URL() const { return url_; }
    // The file the URL stands for now (through the installed resolver for a
    // URL that is no path), or none.
    std::optional<std::string> resolvedFilePath() const;

    // Loads the keys on a worker; the handler runs there once every key is
    // loaded, failed or cancelled. A second load while one runs waits for
    // the first and loads nothing again.
    void loadValuesAsynchronouslyForKeys(const std::vector<std::string>& keys, std::function<void()> handler);
    AVKeyValueStatus statusOfValueForKey(const std::string& key, std::optional<Error>* error = nullptr) const;
    // Cancels a load under way: its keys become cancelled and the handler
    // runs.
    void cancelLoading();

    // Answers after "tracks" loaded; NO / invalid before.
    bool playable() const;
    bool hasProtectedContent() const;
    bool exportable() const;
    CMTime duration() const;
    bool hasVideo() const;
    bool hasAudio() const;

    explicit AVURLAsset(std::string url) : url_(std::move(url)) {}

private:
    struct Loaded {
        bool opened = false;
        std::optional<Error> error;
        bool video = false;
        bool audio = false;
        bool decodable = false;
        bool protectedContent = false;
        CMTime duration = kCMTimeInvalid;
    };
    static Loaded read(const std::string& path);
    std::optional<std::string> localPath(const Resolver& resolver) const;
    void finish(Loaded loaded, bool cancelled);

    const std::string url_;
    mutable std::mutex mutex_;
    std::vector<std::string> keys_;
    bool loading_ = false;
    bool done_ = false;
    bool cancelled_ = false;
    Loaded loaded_;
    std::vector<std::function<void()>> handlers_;
};

}  // namespace platform
