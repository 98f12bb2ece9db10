#pragma once
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "media/PhotoAlbumHelper.h"
#include "platform/ui/UIAlertView.h"
#include "shell/CListTableViewController.h"
#include "shell/CNavigationController.h"

// The first screen of the photo library: one 60-point row per album that
// holds anything (smart albums first), each with its poster, name and
// number of assets; one row with a notice when there is none. Pull to
// refresh reads the library again. A chosen album opens its grid, pushed on
// the phone and in the framework's detail pane on the pad; the screen's mode
// word goes with it.
class CLocalPhotoViewController : public CListTableViewController,
                                  public CNavigationControlerDelegate,
                                  public PhotoAlbumHelperLoadData,
                                  public platform::UIAlertViewDelegate {
public:
    static constexpr double kRowHeight = 60.0;
    static constexpr int64_t kAccessErrorAlertTag = 234235367;
    static constexpr double kLeaveDelaySeconds = 0.5;
    static constexpr const char* kAlbumReuseIdentifier = "PotoAlbumGroupCell";
    static constexpr const char* kEmptyReuseIdentifier = "NoData";

    // The grid of a chosen album, given the album, its title and the mode
    // word (MediaHooks::albumContents, installed by the owner). Until one is
    // installed the choice is only logged and nothing opens.
    using AlbumContentsMaker = std::function<std::shared_ptr<platform::UIViewController>(
        const std::shared_ptr<PhotoAlbumGroup>& group, const std::string& title, uint64_t mode)>;

    static std::shared_ptr<CLocalPhotoViewController> initViewController();
    CLocalPhotoViewController();

    uint64_t controllerMode() const { return controllerMode_; }
    void setControllerMode(uint64_t mode) { controllerMode_ = mode; }
    const std::shared_ptr<PhotoAlbumHelper::GroupList>& groupArr() const { return groupArr_; }
    void setGroupArr(std::shared_ptr<PhotoAlbumHelper::GroupList> groups) { groupArr_ = std::move(groups); }
    const std::shared_ptr<platform::UIViewController>& albumContentsViewController() const {
        return albumContentsViewController_;
    }
    void setAlbumContentsViewController(std::shared_ptr<platform::UIViewController> controller) {
        albumContentsViewController_ = std::move(controller);
    }
    int64_t indexCellSelected() const { return indexCellSelected_; }
    int64_t pickAlbumErrorCount() const { return pickAlbumErrorCount_; }

    // The load cycle (CListTableViewController's, with the album list's own
    // rules): a refresh while loading does nothing; the refresh control is
    // scrolled into view at the top; the frame is fitted after the redraw.
    void refresh() override;
    void startLoading() override;
    void reloadDataSource() override;
    void stopLoading() override;
    void updateUIAfterReloadDataSource();
    void showErrorAfterReloadDataSource(const std::optional<PhotoLibraryError>& error);
    void photoAlbumHelperCompletedWithFailResultAndError(bool failed,
                                                         const std::optional<PhotoLibraryError>& error) override;

    void adjustViewFrame() override;
    void updateFrame() override { adjustViewFrame(); }
    void backButtonClicked();
    void alertViewClickedButtonAtIndex(platform::UIAlertView& alert, int64_t index) override;

    // Platform answers.
    void viewDidLoad() override;
    void viewWillAppear(bool animated) override;
    int64_t tableViewNumberOfRowsInSection(platform::UITableView&, int64_t) override;
    std::shared_ptr<platform::UITableViewCell> tableViewCellForRowAtIndexPath(
        platform::UITableView& tableView, const platform::NSIndexPath& indexPath) override;
    void tableViewDidSelectRowAtIndexPath(platform::UITableView& tableView,
                                          const platform::NSIndexPath& indexPath) override;

private:
    std::shared_ptr<CLocalPhotoViewController> self();

    uint64_t controllerMode_ = 0;
    std::shared_ptr<platform::UIViewController> albumContentsViewController_;
    std::shared_ptr<PhotoAlbumHelper::GroupList> groupArr_ = std::make_shared<PhotoAlbumHelper::GroupList>();
    int64_t indexCellSelected_ = -1;
    int64_t pickAlbumErrorCount_ = 0;
};
