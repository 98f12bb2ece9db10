#pragma once
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "media/MPMediaItem.h"
#include "media/MPMediaPlaylist.h"

// The device's music library: the folder "MusicLibrary" of the application
// container with its sub-folders. Every regular file the media opening
// accepts is an item (links are not followed, hidden names are left out);
// ".m3u" and ".m3u8" files are playlists. The folder is read on first use and
// kept in memory; refresh() reads it again, rereading only the files whose
// size or time changed. Item ids come from the path below the folder, so they
// stay the same across restarts and rescans. Safe from any thread.
class MPMediaLibrary {
public:
    static constexpr const char* kFolderName = "MusicLibrary";

    // What the library holds at one time: the items by title, the
    // playlists by name. Not changed once made.
    struct Contents {
        std::vector<std::shared_ptr<const MPMediaItem>> items;
        std::vector<std::shared_ptr<const MPMediaPlaylist>> playlists;
    };

    // The library of the current owner.
    static std::shared_ptr<MPMediaLibrary> defaultMediaLibrary();
    // The library folder of the current container.
    static std::string libraryPath();
    // What lets the players open the library's asset URLs (the owner
    // installs it as PlatformHooks::assetURLResolver): the URL of an item of
    // the current owner's library stands for its file.
    static std::function<std::optional<std::string>(const std::string& url)> assetURLResolver();

    std::shared_ptr<const Contents> contents();
    // Reads the folder again now.
    void refresh();
    // The item with the id; null when the library has none.
    std::shared_ptr<const MPMediaItem> itemWithPersistentID(uint64_t persistentID);
    // The file an asset URL of this library stands for; none for any other URL.
    std::optional<std::string> pathForAssetURL(const std::string& url);

    // Adds an entry whose file is not on the device (no asset URL); kept
    // across rescans. Tests list such songs this way.
    void addItemWithoutAsset(MPMediaItem::Properties properties);

private:
    struct Scanned {
        uint64_t size = 0;
        double modified = 0.0;
        std::shared_ptr<const MPMediaItem> item;  // null: not an item
    };
    void scanLocked();
    std::vector<std::shared_ptr<const MPMediaItem>> readPlaylist(
        const std::string& path, const std::string& relativePath,
        const std::map<std::string, std::shared_ptr<const MPMediaItem>>& byPath) const;

    std::mutex mutex_;
    bool scanned_ = false;
    std::shared_ptr<const Contents> contents_;
    std::map<std::string, Scanned> files_;  // by path below the folder
    std::vector<std::shared_ptr<const MPMediaItem>> withoutAsset_;
};
