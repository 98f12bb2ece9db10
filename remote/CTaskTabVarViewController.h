#pragma once
#include <cstdint>
#include <memory>

#include "platform/ui/UITabBarController.h"
#include "remote/CProgressMoreViewController.h"
#include "shell/CustomTabBarView.h"
#include "transfer/TaskProgressHooks.h"

class CBaseProgressViewController;
class CUploadTaskViewController;
class CDownloadTaskViewController;

// The one progress screen: an upload tab and a download tab of every
// transfer of the task centre. The task centre hands it every new task and
// every finished one (TaskProgressScreen), so rows exist whether or not the
// screen is shown. Its More button opens the operations menu of bulk
// operations for the tab shown. Openers wrap the shared screen in a new
// navigation controller and present it. Main thread only.
class CTaskTabVarViewController : public platform::UITabBarController,
                                  public TaskProgressScreen,
                                  public CustomTabBarDelegate,
                                  public CProgressMoreOperationDelegate {
public:
    // The screen, made on first use.
    static std::shared_ptr<CTaskTabVarViewController> sharedProgress();
    // The owner installs the shared screen as the task centre's progress
    // screen (TransferHooks) and as what the navigation controller's
    // transfer strip opens, before the saved tasks are read back.

    static std::shared_ptr<CTaskTabVarViewController> initViewController();
    CTaskTabVarViewController();

    std::shared_ptr<CUploadTaskViewController> uploadController() const { return uploadController_; }
    std::shared_ptr<CDownloadTaskViewController> downloadController() const { return downloadController_; }
    std::shared_ptr<CProgressMoreViewController> moreViewController() const { return moreViewController_; }
    // The tab bar laid over the platform's, made at the first appearance.
    std::shared_ptr<CustomTabBarView> customTabBarView() const { return customTabBarView_; }

    // TaskProgressScreen: the tab of the task's direction makes or drops
    // its row; a task without a direction is ignored.
    void addTaskCell(const std::shared_ptr<CTaskObject>& task) override;
    void addTaskCells(const std::vector<std::shared_ptr<CTaskObject>>& tasks) override;
    void deleteTaskCell(const std::shared_ptr<CTaskObject>& task) override;
    // After the application's return to the foreground: both histories are
    // read again.
    void enterFroeground();

    // The custom tab bar's report: that tab is shown.
    void tabBarDidSelectedIndex(int64_t index) override { setSelectedIndex(index); }
    void moreBtnClicked();
    void closeBtnClicked();

    // CProgressMoreOperationDelegate.
    void CProgressMoreOperationDidSelectedOperation(uint64_t operation) override;
    void CProgressMoreOperationCanceledSelect() override;

    void viewDidLoad() override;
    void viewWillAppear(bool animated) override;
    void viewDidDisappear(bool animated) override;
    void viewDidLayoutSubviews() override;
    // Portrait either way up on a phone, landscape either way on a pad.
    uint64_t supportedInterfaceOrientations() const override;

private:
    CBaseProgressViewController* tabOfTask(const CTaskObject& task) const;
    void makeCustomTabBar();

    std::shared_ptr<CUploadTaskViewController> uploadController_;
    std::shared_ptr<CDownloadTaskViewController> downloadController_;
    std::shared_ptr<CProgressMoreViewController> moreViewController_;
    std::shared_ptr<CustomTabBarView> customTabBarView_;
};
