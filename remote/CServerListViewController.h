#pragma once
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/ui/UIAlertView.h"
#include "platform/ui/UIButton.h"
#include "platform/ui/UIImageView.h"
#include "platform/ui/UITableView.h"
#include "platform/ui/UIViewController.h"
#include "shell/CNavigationController.h"
#include "shell/CScreenMode.h"
#include "shell/CToolBarItem.h"

class CHostObject;
class CSFTPHost;
class CToolBarControl;
class CFTPViewController;
class CFTPSViewController;
class CSFTPViewController;
class CNewServerViewController;

// The saved FTP, FTPS and SFTP servers (the record files in ".hostConf"):
// adds, edits and deletes them and opens the browser of a tapped server. From
// the home menu it has a toolbar and an edit mode; in the location picker's
// modes it only chooses a server, whose browser takes the picker's mode word.
// Main thread only; record files are read and deleted synchronously.
class CServerListViewController : public platform::UIViewController,
                                  public CNavigationControlerDelegate,
                                  public platform::UITableViewDataSource,
                                  public platform::UITableViewDelegate,
                                  public platform::UIAlertViewDelegate,
                                  public CToolBarItemDelegate,
                                  public CScreenMode {
public:
    static constexpr const char* kInterfaceFile = "CServerListViewController";
    static constexpr const char* kInterfaceFilePad = "CServerListViewController-iPad";

    // The mode word of the list shown from the home menu.
    static constexpr uint64_t kModeHomeMenu = 0x5c009000;
    // The mode word of a browser presented on a phone.
    static constexpr uint64_t kModeServerPhone = 0x5a001000;

    static constexpr int64_t kTagNewServer = 16;
    static constexpr int64_t kTagRemove = 21;
    static constexpr int64_t kTagDeleteConfirm = 23859349;
    static constexpr int64_t kTagPassphrasePrompt = 2013011402;
    static constexpr double kRowHeight = 60.0;

    CServerListViewController();
    ~CServerListViewController() override;

    static std::shared_ptr<CServerListViewController> initViewController();
    static void registerInterfaceFiles();

    uint64_t controllerMode() const { return controllerMode_; }
    void setControllerMode(uint64_t mode) { controllerMode_ = mode; }
    const std::string& supportServerType() const { return supportServerType_; }
    void setSupportServerType(std::string type) { supportServerType_ = std::move(type); }
    const std::vector<std::shared_ptr<CHostObject>>& dataSourceArr() const { return dataSourceArr_; }
    std::shared_ptr<platform::UITableView> contentTableView() const { return contentTableView_.lock(); }
    std::shared_ptr<platform::UIImageView> backgroundImageView() const { return backgroundImageView_.lock(); }
    void setOutlets(const std::shared_ptr<platform::UITableView>& table,
                    const std::shared_ptr<platform::UIImageView>& background);
    std::shared_ptr<CToolBarControl> toolBarControl() const { return toolBarControl_; }
    std::shared_ptr<CFTPViewController> ftpViewController() const { return ftpViewController_; }
    std::shared_ptr<CFTPSViewController> ftpsViewController() const { return ftpsViewController_; }
    std::shared_ptr<CSFTPViewController> sftpViewController() const { return sftpViewController_; }
    std::shared_ptr<CNewServerViewController> addServerViewController() const { return addServerViewController_; }

    // Rereads the record files, keeping the current row by its GUID.
    void refreshAllData();
    // Opens a record's browser (home-menu mode only).
    void openServer(const std::shared_ptr<CHostObject>& host);

    void updateFrame() override;
    void adjustFrameForIAD();
    void didItemClicked(CToolBarItem& item) override;
    void didItemClicked(int64_t tag);
    void cellSelected(platform::UIControl& button);
    void checkButtonState();
    void refreshNavButton();
    void reloadToolBar();
    void editButtonClicked();
    void doneButtonClicked();
    void closeButtonClicked();
    void backButtonClicked();
    void reloadTableView();
    void removeTooBarView();
    bool isNeedNavBackButton() const;
    bool isNeedNavCloseButton() const;
    bool isNeedNavEditButton() const;

    void loadView() override;
    void viewDidLoad() override;
    void viewWillAppear(bool animated) override;
    void viewDidAppear(bool animated) override;
    void viewDidLayoutSubviews() override;

    int64_t tableViewNumberOfRowsInSection(platform::UITableView& table, int64_t section) override;
    std::shared_ptr<platform::UITableViewCell> tableViewCellForRowAtIndexPath(
        platform::UITableView& table, const platform::NSIndexPath& indexPath) override;
    std::optional<double> tableViewHeightForRowAtIndexPath(platform::UITableView&,
                                                           const platform::NSIndexPath&) override {
        return kRowHeight;
    }
    void tableViewWillDisplayCellForRowAtIndexPath(platform::UITableView&, platform::UITableViewCell& cell,
                                                   const platform::NSIndexPath& indexPath) override;
    void tableViewDidSelectRowAtIndexPath(platform::UITableView& table,
                                          const platform::NSIndexPath& indexPath) override;
    bool tableViewCanEditRowAtIndexPath(platform::UITableView&, const platform::NSIndexPath&) override;
    platform::UITableViewCellEditingStyle tableViewEditingStyleForRowAtIndexPath(
        platform::UITableView& table, const platform::NSIndexPath&) override;
    bool tableViewShouldIndentWhileEditingRowAtIndexPath(platform::UITableView&,
                                                         const platform::NSIndexPath&) override {
        return false;
    }
    void tableViewCommitEditingStyleForRowAtIndexPath(platform::UITableView& table,
                                                      platform::UITableViewCellEditingStyle style,
                                                      const platform::NSIndexPath& indexPath) override;

    void alertViewClickedButtonAtIndex(platform::UIAlertView& alert, int64_t index) override;

private:
    std::shared_ptr<CServerListViewController> self();
    bool isEditing() const;
    bool isPickerMode() const { return controllerMode_ == kModeUploadTo || controllerMode_ == kModeDownloadFrom; }
    // Asks for the key's passphrase and answers true when the record's key
    // file is encrypted; the browser is then opened by the prompt's answer.
    bool stopsForPassphrase(const std::shared_ptr<CHostObject>& host);
    void askPassphrase();
    void registerDeleteConfirm(std::optional<std::string> guid);
    void pushBrowser(const std::shared_ptr<CHostObject>& host, uint64_t mode);
    // The home menu's browser of the record: presented in a flow of its own
    // (remembered for reuse) on the phone, pushed onto the list's stack on
    // the pad.
    void showServerBrowser(const std::shared_ptr<CHostObject>& host);
    void presentKept(const std::shared_ptr<platform::UIViewController>& flow);

    uint64_t controllerMode_ = kModeHomeMenu;
    std::string supportServerType_;
    std::vector<std::shared_ptr<CHostObject>> dataSourceArr_;
    std::weak_ptr<platform::UITableView> contentTableView_;
    std::weak_ptr<platform::UIImageView> backgroundImageView_;
    std::shared_ptr<CToolBarControl> toolBarControl_;
    std::shared_ptr<CFTPViewController> ftpViewController_;
    std::shared_ptr<CFTPSViewController> ftpsViewController_;
    std::shared_ptr<CSFTPViewController> sftpViewController_;
    std::shared_ptr<CNewServerViewController> addServerViewController_;
};
