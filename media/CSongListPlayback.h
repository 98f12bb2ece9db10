#pragma once
#include <cstdint>
#include <memory>
#include <optional>
#include <vector>

class CSongListViewController;
class MPMediaItem;

// The song list's playing: the songs' files are checked on a worker before
// they go to the background player (a song that cannot be played is named in
// an alert), and the rows follow the player: the playing song is marked and
// its time shown. Owned by the song list it serves; main thread only.
class CSongListPlayback {
public:
    explicit CSongListPlayback(CSongListViewController& list) : list_(list) {}

    void PlayMusicWithMediaItems(const std::vector<std::shared_ptr<const MPMediaItem>>& items);
    void checkWithItem(const std::vector<std::shared_ptr<const MPMediaItem>>& items);
    void checkItemNotExsitOrProtected();
    void playPlayableItems(const std::vector<std::shared_ptr<const MPMediaItem>>& items);
    std::shared_ptr<const MPMediaItem> nowPlayingItem() const;
    static std::shared_ptr<const MPMediaItem> MediaItemWithMPMusicPlayerControllerItemPersistentID(
        std::optional<uint64_t> persistentID);

    // The player's notifications.
    void registerPlayerNotif();
    void unregisterPlayerNotif();
    void handle_NowPlayingItemChanged() { checkPlayingItem(); }
    void handle_PlayLoadFailed();
    void handle_PlaybackAtTime(const std::shared_ptr<void>& object);
    // Marks the row of the song the player plays, and unmarks the others.
    void checkPlayingItem();

private:
    CSongListViewController& list_;
};
