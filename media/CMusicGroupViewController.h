#pragma once
#include <cstdint>
#include <memory>
#include <optional>

#include "shell/CListTableViewController.h"
#include "shell/CNavigationController.h"

// What the music library's two group screens (the six kinds, and the groups
// of one kind) share: plain 60-point rows, pull to refresh, the mode word
// they pass on, the stop button of the background song player while it
// plays, and the bottom layout. Each screen builds its own rows.
class CMusicGroupViewController : public CListTableViewController, public CNavigationControlerDelegate {
public:
    static constexpr double kRowHeight = 60.0;
    static constexpr const char* kReuseIdentifier = "PotoAlbumGroupCell";

    CMusicGroupViewController();
    ~CMusicGroupViewController() override;

    uint64_t controllerMode() const { return controllerMode_; }
    void setControllerMode(uint64_t mode) { controllerMode_ = mode; }

    // The load cycle is CListTableViewController's; each screen reads its
    // own groups (reloadDataSource).
    void stopMusic();
    void backButtonClicked();
    void RegisterMusicPlayer();
    void DeActiveMusicPlayer();
    void handle_PlaybackStateChanged();
    void applicationWillEnterForeground();
    void adjustViewFrame() override;
    void updateFrame() override { adjustViewFrame(); }

    void viewDidLoad() override;
    void viewWillAppear(bool animated) override;
    void viewDidAppear(bool animated) override;
    void viewDidDisappear(bool animated) override;

protected:
    // Whether the screen holds its groups (then an appearance redraws them;
    // else it loads them).
    virtual bool hasGroups() const = 0;
    // The delay of the stop button's check after a return to the foreground.
    virtual double foregroundDelaySeconds() const = 0;

private:
    bool observingPlayer_ = false;
    uint64_t controllerMode_ = 0;
};
