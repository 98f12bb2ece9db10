/*
 * Joins the music screens to the background song player and to the bars at the bottom of the
 * window. Nothing here listens for changes: a screen has to call updateStopButton again after
 * playing starts or ends, and adjustBottomLayout again after the bars change. The layout places
 * the bars first and then passes their heights on to the table's insets.
 */
#include "media/MusicScreenSupport.h"

#include "media/LibraryBottomBars.h"
#include "media/SongPlayController.h"
#include "platform/services/Bundle.h"
#include "platform/ui/UIBarButtonItem.h"
#include "platform/ui/UIButton.h"
#include "platform/imaging/UIImage.h"
#include "platform/ui/UINavigationItem.h"
#include "platform/ui/UITableView.h"
#include "platform/ui/UIViewController.h"
#include "shell/CAppDelegate.h"
#include "shell/CFrameworkViewController.h"
#include "shell/CNavigationController.h"

using namespace platform;

std::string MusicScreenSupport::localized(const std::string& key) {
    return Bundle::mainBundle().localizedString(key, "InfoPlist");
}

void MusicScreenSupport::updateStopButton(UIViewController& screen, std::function<void()> stop) {
    auto item = screen.navigationItem();
    if (!SongPlayController::bgPlayer()->isPlaying()) {
        item->setRightBarButtonItem(nullptr);
        return;
    }
    // A button already there keeps the `stop` it was made with; the one passed now is dropped.
    if (!item->rightBarButtonItems().empty()) return;
    auto button = UIButton::buttonWithType(UIButtonType::Custom);
    button->setFrame(Rect(0, 0, 20, 20));
    button->setBackgroundImageForState(UIImage::imageNamed("music_stop"), UIControlStateNormal);
    button->setBackgroundImageForState(UIImage::imageNamed("music_stop_c"), UIControlStateHighlighted);
    button->addAction([stop = std::move(stop)](UIControl&) { if (stop) stop(); }, UIControlEventTouchUpInside);
    item->setRightBarButtonItem(UIBarButtonItem::itemWithCustomView(button));
}

void MusicScreenSupport::adjustBottomLayout(UITableView& table, const std::shared_ptr<CNavigationController>& nav,
                                            double toolbarHeight) {
    const auto [banner, progress] = LibraryBottomBars::placeAboveToolbar(nav, toolbarHeight);
    // The bars above are placed even while the table moves; its insets then stay as they were
    // until a later call.
    if (table.isDragging() || table.isDecelerating()) return;
    // For example, a toolbar of 44, a gap of 10 and a banner of 50 give 104.
    const double bottom = toolbarHeight + progress + banner;
    const EdgeInsets inset = table.contentInset();
    table.setContentInset(EdgeInsets{inset.top, 0, bottom, 0});
    const EdgeInsets indicator = table.scrollIndicatorInsets();
    table.setScrollIndicatorInsets(EdgeInsets{indicator.top, 0, bottom, 0});
}
