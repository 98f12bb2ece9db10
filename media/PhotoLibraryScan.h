#pragma once
#include <cstddef>
#include <functional>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "media/PHAsset.h"
#include "media/PhotoAssetReader.h"

// The files of the photo library folder: those directly in it (the saved
// pictures) first, then each album's, the albums by their folder names.
struct PhotoLibraryListing {
    PhotoAssetReader::FileList files;  // path, local identifier
    size_t savedCount = 0;
    std::vector<std::pair<std::string, size_t>> albums;  // name, its first file's place in `files`
};

// One reading of the photo library folder off the main thread: a worker
// lists the folder and watches a few others read its files side by side,
// and the main thread is handed the listing and the assets once every file
// is read or given up.
// A file whose read takes longer than kAssetDeadlineSeconds (a file that
// never answers) makes no asset: its worker is left behind, so that the
// application's end does not wait for it, and a new one takes its place.
// A file a reader left behind by any scan is still reading makes no asset
// either, without being read again. The library is never read on the main
// thread: when no worker can be had, the scan answers an empty library.
class PhotoLibraryScan : public std::enable_shared_from_this<PhotoLibraryScan> {
public:
    static constexpr double kAssetDeadlineSeconds = 5.0;
    static constexpr size_t kReaders = 4;
    // Readers of the process at most, reading or left behind, whatever the
    // scan that started them: any reader may have to be left behind, so none
    // starts past the bound, and a scan that finds no room gives up its
    // files left (they make no asset).
    static constexpr size_t kMaxLeftBehind = 8;
    // A worker busy on one file this long when the scan is cancelled is
    // left behind too.
    static constexpr double kLeaveBehindSeconds = 0.5;

    using Done = std::function<void(PhotoLibraryListing listing, std::vector<std::shared_ptr<PHAsset>> assets)>;

    // Lists the folder (any thread): regular files only, links not followed,
    // hidden names left out, deeper folders not entered.
    static PhotoLibraryListing listFolder(const std::string& root);

    // Main thread. `done` comes on the main thread, once, unless the scan is
    // cancelled first; the caller keeps the scan until then.
    static std::shared_ptr<PhotoLibraryScan> start(const std::string& root, Done done);
    // Main thread: no more files are read and `done` is not called.
    void cancel();

    struct State;
    explicit PhotoLibraryScan(std::shared_ptr<State> state) : state_(std::move(state)) {}

private:
    std::shared_ptr<State> state_;
};
