/*
 * Lists the photo albums and opens the contents of the chosen one. A reload empties groupArr_ and
 * asks the shared album helper, which answers through
 * photoAlbumHelperCompletedWithFailResultAndError. Success swaps in the helper's list and posts
 * the end of the load; failure posts an alert whose button leads back to the previous screen. The
 * table methods read groupArr_ without a null test, so viewDidLoad must create it before the first
 * refresh.
 */
#include "media/CLocalPhotoViewController.h"

#include <cstdlib>
#include <iostream>

#include "media/CPotoAlbumGroupCell.h"
#include "media/MediaHooks.h"
#include "platform/services/Bundle.h"
#include "platform/services/Device.h"
#include "platform/services/InstanceOwner.h"
#include "platform/services/MainThread.h"
#include "platform/services/RunLoop.h"
#include "platform/services/TextUtils.h"
#include "platform/ui/UIRefreshControl.h"
#include "platform/ui/UIViewAnimation.h"
#include "shell/CAlertViewManager.h"
#include "shell/CAppDelegate.h"
#include "shell/CCustomButtons.h"
#include "shell/CFrameworkViewController.h"

using namespace platform;

namespace {
bool photoListIsPhone() { return CAppDelegate::isRunningOnIPhoneDevice(); }
}  // namespace

std::shared_ptr<CLocalPhotoViewController> CLocalPhotoViewController::initViewController() {
    return std::make_shared<CLocalPhotoViewController>();
}

CLocalPhotoViewController::CLocalPhotoViewController() : CListTableViewController(kRowHeight) {}

// Works only once a shared pointer owns the object, so it cannot be called from the constructor.
std::shared_ptr<CLocalPhotoViewController> CLocalPhotoViewController::self() {
    return std::static_pointer_cast<CLocalPhotoViewController>(shared_from_this());
}

// ---- set-up and appearance ----

void CLocalPhotoViewController::viewDidLoad() {
    QUILL_MAIN_THREAD("CLocalPhotoViewController");
    UITableViewController::viewDidLoad();
    setTitle(localized("PhotoAlbum_Titel_Key"));
    if (auto nav = navigation()) nav->navigationBar()->setTranslucent(true);
    CCustomButtons::setBackButtonOnCurrentViewController(self());
    installPullToRefresh();
    tableView()->setSeparatorStyle(1);
    // Must come before refresh: reloadDataSource clears this list and the row methods ask for its
    // size.
    groupArr_ = std::make_shared<PhotoAlbumHelper::GroupList>();
    // Means that no row has been chosen yet.
    indexCellSelected_ = -1;
    refresh();
}

void CLocalPhotoViewController::viewWillAppear(bool animated) {
    QUILL_MAIN_THREAD("CLocalPhotoViewController");
    UITableViewController::viewWillAppear(animated);
    if (auto nav = navigation()) {
        nav->unUseToolbarBanner();
        if (photoListIsPhone()) nav->showProgressView();
    }
}

// Keeps room below the last row for the ad banner and the progress bar. On a phone with a banner
// 50 high and a bar without text the bottom inset becomes 50 + 2.5 = 52.5; on other devices both
// parts stay 0.
void CLocalPhotoViewController::adjustViewFrame() {
    QUILL_MAIN_THREAD("CLocalPhotoViewController");
    if (!isViewLoaded()) return;
    double banner = 0.0, progress = 0.0;
    if (photoListIsPhone()) {
        auto app = CAppDelegate::sharedAppDelegate();
        auto framework = app ? app->cframework() : nullptr;
        // True only when the framework, and therefore the app it came from, is there, so both can
        // be used below without another test.
        const bool filled = framework && framework->filledWithADView();
        if (filled) banner = app->adHeight();
        if (auto nav = navigation()) {
            // The bar alone takes 2.5 points; when its text view shows as well, nothing is added
            // for it.
            if (nav->isShowingProgressView() && !nav->isShowingProgressTextView()) progress = 2.5;
            nav->showProgressViewAtBottomMargin(nav->isShowingProgressTextView() ? banner : 0.0);
        }
        if (filled) framework->adjustIAdFrameForToolbar(progress);
    }
    auto table = tableView();
    // Changing the insets during a drag or while the list coasts could shift the rows under the
    // finger. They stay as they are until a later call finds the list at rest.
    if (table->isDragging() || table->isDecelerating()) return;
    const EdgeInsets inset = table->contentInset();
    // Only the bottom is replaced; the other sides are carried over, so insets set elsewhere
    // survive.
    table->setContentInset(EdgeInsets{inset.top, inset.left, banner + progress, inset.right});
    const EdgeInsets indicator = table->scrollIndicatorInsets();
    table->setScrollIndicatorInsets(EdgeInsets{indicator.top, indicator.left, banner + progress, indicator.right});
}

void CLocalPhotoViewController::backButtonClicked() {
    QUILL_MAIN_THREAD("CLocalPhotoViewController");
    if (auto nav = navigationController()) nav->popViewControllerAnimated(true);
}

// ---- the load cycle ----

void CLocalPhotoViewController::refresh() {
    QUILL_MAIN_THREAD("CLocalPhotoViewController");
    // A second request during a load is ignored; it would empty the list and ask the helper again.
    if (isLoadingData()) return;
    CListTableViewController::refresh();
}

void CLocalPhotoViewController::startLoading() {
    QUILL_MAIN_THREAD("CLocalPhotoViewController");
    auto table = tableView();
    if (auto control = table->refreshControl()) {
        // Laid out first, because the height read below decides how far the list moves.
        control->layoutIfNeeded();
        control->beginRefreshing();
        // Only a list resting at its very top is moved to reveal the control: a control 60 high
        // gives an offset of -60. After a pull or a scroll the offset differs from 0 and is left
        // alone.
        if (table->contentOffset().y == 0) {
            const double height = control->frame().size.height;
            // The reveal ends with the load (stopLoading): a list whose
            // albums are read shows at once.
            UIViewAnimation::animate(
                0.25, 0.0, [table, height] { table->setContentOffset(Point{0, -height}); }, nullptr, table);
        }
    }
    reloadDataSource();
}

void CLocalPhotoViewController::reloadDataSource() {
    QUILL_MAIN_THREAD("CLocalPhotoViewController");
    // Emptied before the helper is asked, since a failed load puts no new list in its place.
    groupArr_->clear();
    PhotoAlbumHelper::sharePhotoAlbum()->asynchronizeLoadFullPhotoAlbumWithDelegate(
        std::static_pointer_cast<PhotoAlbumHelperLoadData>(self()));
}

void CLocalPhotoViewController::photoAlbumHelperCompletedWithFailResultAndError(
    bool failed, const std::optional<PhotoLibraryError>& error) {
    QUILL_MAIN_THREAD("CLocalPhotoViewController");
    // Weak, so that posted work does not keep a closed screen alive.
    std::weak_ptr<CLocalPhotoViewController> weak = self();
    if (!failed) {
        groupArr_ = PhotoAlbumHelper::sharePhotoAlbum()->allGroups();
        // The new list is installed at once, but the table work waits for a later turn of the run
        // loop, after the helper's call has returned.
        RunLoop::main().post([weak] {
            if (auto s = weak.lock()) s->updateUIAfterReloadDataSource();
        });
    } else {
        RunLoop::main().post([weak, error] {
            if (auto s = weak.lock()) s->showErrorAfterReloadDataSource(error);
        });
    }
}

void CLocalPhotoViewController::updateUIAfterReloadDataSource() { stopLoading(); }

void CLocalPhotoViewController::stopLoading() {
    QUILL_MAIN_THREAD("CLocalPhotoViewController");
    // Ends the reveal begun in startLoading, which was tied to this table, before the base class
    // finishes the load.
    UIViewAnimation::endAnimations(tableView().get());
    CListTableViewController::stopLoading();
    adjustViewFrame();
}

void CLocalPhotoViewController::showErrorAfterReloadDataSource(const std::optional<PhotoLibraryError>& error) {
    QUILL_MAIN_THREAD("CLocalPhotoViewController");
    // Lets one alert through: while the count is 1, further failures show nothing.
    if (pickAlbumErrorCount_ == 1) return;
    pickAlbumErrorCount_ = 1;
    // A failure without details counts as code 0. The busy message stands unless the code is one
    // of the two access codes below.
    const int64_t code = error ? error->code : 0;
    std::string key = "Alert_Message_AccessPhotoBusy_Key";
    if (code == PhotoLibraryError::kAccessUserDenied || code == PhotoLibraryError::kAccessRestricted) {
        // strtod reads the leading number and stops at a second dot, so "6.1.3" gives 6.1 and
        // takes the newer text while "5.1.1" gives 5.1 and takes the older one. As numbers, 10
        // ranks above 6, which a comparison of strings would get wrong.
        const double version = std::strtod(Device::currentDevice().systemVersion().c_str(), nullptr);
        key = version >= 6.0 ? "Alert_Message_AccessPhotoError6_Key" : "Alert_Message_AccessPhotoError_Key";
    }
    auto alert = std::make_shared<UIAlertView>(localized("Alert_Title_Info_Key"), localized(key),
                                               std::static_pointer_cast<UIAlertViewDelegate>(self()),
                                               localized("Alert_Button_OK_Key"));
    // The click handler recognises this alert by its tag and ignores others.
    alert->setTag(kAccessErrorAlertTag);
    CAlertViewManager::sharedInstance()->registration(alert);
}

void CLocalPhotoViewController::alertViewClickedButtonAtIndex(UIAlertView& alert, int64_t) {
    QUILL_MAIN_THREAD("CLocalPhotoViewController");
    if (alert.tag() != kAccessErrorAlertTag) return;
    std::weak_ptr<CLocalPhotoViewController> weak = self();
    // The button's index is not looked at, so whichever button closes the alert leads back after
    // the delay, provided the screen still exists.
    RunLoop::main().performAfterDelay(shared_from_this(), kLeaveDelaySeconds, [weak] {
        if (auto s = weak.lock()) s->backButtonClicked();
    });
}

// ---- rows ----

int64_t CLocalPhotoViewController::tableViewNumberOfRowsInSection(UITableView& table, int64_t) {
    QUILL_MAIN_THREAD("CLocalPhotoViewController");
    return rowsOrNotice(table, static_cast<int64_t>(groupArr_->size()));
}

std::shared_ptr<UITableViewCell> CLocalPhotoViewController::tableViewCellForRowAtIndexPath(UITableView& table,
                                                                                           const NSIndexPath& ip) {
    QUILL_MAIN_THREAD("CLocalPhotoViewController");
    // With no albums, the row asked for is the notice that there are none.
    const bool albums = !groupArr_->empty();
    auto cell = std::dynamic_pointer_cast<CPotoAlbumGroupCell>(
        table.dequeueReusableCellWithIdentifier(albums ? kAlbumReuseIdentifier : kEmptyReuseIdentifier));
    if (!cell) cell = CPotoAlbumGroupCell::loadFromInterfaceFile();
    if (!cell) return std::make_shared<UITableViewCell>();
    if (!albums) {
        cell->noGroupTextLabel()->setText(localized("iTunesMusic_Cell_NoPhotosOrVideos_Key"));
        cell->noGroupTextLabel()->setHidden(false);
        cell->groupView()->setHidden(true);
        cell->setSelectionStyle(UITableViewCellSelectionStyle::None);
        return cell;
    }
    // Sets the opposite of what the notice branch sets, so the album parts show whatever state the
    // cell arrives in.
    cell->noGroupTextLabel()->setHidden(true);
    cell->groupView()->setHidden(false);
    cell->setSelectionStyle(UITableViewCellSelectionStyle::Gray);
    cell->groupIconTranslueImgView()->setHidden(true);
    cell->groupIconPlayImgView()->setHidden(true);
    const auto row = static_cast<size_t>(ip.row());
    // A negative row turns into a huge number in the cast above and fails this test too.
    if (row < groupArr_->size()) {
        const auto& group = (*groupArr_)[row];
        cell->groupIconImgView()->setImage(group->postImage());
        cell->groupTitleLabel()->setText(group->libGroup() ? group->libGroup()->localizedTitle() : "");
        cell->groupCountLabel()->setText(std::to_string(group->assetCount()));
    }
    return cell;
}

void CLocalPhotoViewController::tableViewDidSelectRowAtIndexPath(UITableView& table, const NSIndexPath& ip) {
    QUILL_MAIN_THREAD("CLocalPhotoViewController");
    if (groupArr_->empty()) return;
    // Selection is off while the grid is made and shown, so a second tap cannot open another album
    // meanwhile. The return for an empty list comes earlier, so it never leaves selection off.
    table.setAllowsSelection(false);
    indexCellSelected_ = ip.row();
    if (ip.row() >= 0 && static_cast<size_t>(ip.row()) < groupArr_->size()) {
        // A copy of the entry rather than a reference into the list, so it does not depend on the
        // list staying unchanged while the grid is made.
        const auto group = (*groupArr_)[static_cast<size_t>(ip.row())];
        const std::string title = group->libGroup() ? group->libGroup()->localizedTitle() : "";
        // The grid comes from an installed hook. Without one the choice is only logged, and the
        // grid kept from an earlier choice is replaced by null.
        const auto maker = MediaHooks::installed()->albumContents;
        std::shared_ptr<UIViewController> grid;
        if (maker) {
            grid = maker(group, title, controllerMode_);
        } else {
            std::cerr << "quillmere: photo album \"" << TextUtils::shownText(title) << "\" chosen; no album grid is installed" << std::endl;
        }
        albumContentsViewController_ = grid;
        if (grid) {
            grid->setTitle(title);
            // A phone pushes the grid onto its own navigation stack; other devices show it in the
            // framework's detail view, wrapped in a navigation controller of its own.
            if (photoListIsPhone()) {
                if (auto nav = navigationController()) nav->pushViewController(grid, true);
            } else if (auto app = CAppDelegate::sharedAppDelegate(); app && app->cframework()) {
                app->cframework()->detailViewShowViewController(
                    CNavigationController::initWithRootViewControllerNavigationStyle(grid, 0));
            }
        }
    }
    table.setAllowsSelection(true);
}
