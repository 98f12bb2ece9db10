#pragma once
#include <functional>
#include <memory>
#include <string>

namespace platform {
class UITableView;
class UIViewController;
}  // namespace platform
class CNavigationController;

// What the music library's three screens share: their texts, the stop
// button of the background song player, and the bottom layout that keeps a
// table clear of the advertising banner and the transfer progress bar.
class MusicScreenSupport {
public:
    // A text of the table "InfoPlist".
    static std::string localized(const std::string& key);
    // While the background song player plays, a 20-point "music_stop"
    // button that calls `stop` as the screen's right button (one already
    // there is kept); otherwise no right button.
    static void updateStopButton(platform::UIViewController& screen, std::function<void()> stop);
    // On a phone: the progress bar placed above the toolbar (and above the
    // banner while its text shows), the banner told the toolbar height and
    // progress gap; then, unless the table is moving, its bottom insets set
    // to the toolbar, gap and banner heights.
    static void adjustBottomLayout(platform::UITableView& table, const std::shared_ptr<CNavigationController>& nav,
                                   double toolbarHeight);
};
