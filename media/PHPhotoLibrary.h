#pragma once
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "media/PHAssetCollection.h"
#include "media/PhotoLibraryScan.h"

// The device's photo library: the folder "PhotoLibrary" of the application
// container. Each direct subfolder is a user album named after it; the smart
// albums are "Saved Photos" (the files directly in the folder, where saves
// land) and "Videos" (every video of the library). Only regular files count;
// links are not followed, hidden names are left out, and deeper folders are
// not entered. The folder is scanned on first use and again on reload(), or
// read again off the main thread with reloadInBackground(). Main thread.
class PHPhotoLibrary : public std::enable_shared_from_this<PHPhotoLibrary> {
public:
    static constexpr const char* kFolderName = "PhotoLibrary";
    static constexpr const char* kSavedPhotosTitle = "Saved Photos";
    static constexpr const char* kVideosTitle = "Videos";

    // The library of the current owner.
    static std::shared_ptr<PHPhotoLibrary> sharedPhotoLibrary();
    // The library folder of the current container.
    static std::string libraryPath();

    // The albums of a collection type, in the library's order: the smart
    // albums in their fixed order, the user albums by folder name. Empty
    // albums are listed too.
    std::vector<std::shared_ptr<PHAssetCollection>> fetchAssetCollectionsWithType(int64_t type);
    // Reads the folder again at the next fetch.
    void reload() { scanned_ = false; }
    // Reads the folder again on workers (PhotoLibraryScan); the albums keep
    // their last state until it has been read, then change on the main
    // thread and `done` is called. A reload asked for while one runs starts
    // over: every `done` waiting is called once the last one has ended. The
    // application's end stops it.
    void reloadInBackground(std::function<void()> done);

    ~PHPhotoLibrary();

private:
    void scan();
    void install(const PhotoLibraryListing& listing, const std::vector<std::shared_ptr<PHAsset>>& read);
    void observeTheEnd();

    bool scanned_ = false;
    std::shared_ptr<PhotoLibraryScan> running_;
    std::vector<std::function<void()>> waiting_;
    std::shared_ptr<int> observer_;
    std::vector<std::shared_ptr<PHAssetCollection>> smartAlbums_;
    std::vector<std::shared_ptr<PHAssetCollection>> userAlbums_;
};
