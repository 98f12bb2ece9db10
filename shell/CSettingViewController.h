#pragma once
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/ui/UIAlertView.h"
#include "platform/ui/UIControl.h"
#include "platform/ui/UITableView.h"
#include "platform/ui/UIViewController.h"

// The settings screen: one table of option rows (sort order, photo export,
// one-connection transfers, FTPS connection kind, hidden files, passcode
// lock, the theme icon on the pad), the key management entry, delete all
// local files, and a sign-out row for each cloud service that is signed in.
// Its shared instance also answers other screens' setting questions.
class CSettingViewController : public platform::UIViewController,
                               public platform::UITableViewDataSource,
                               public platform::UITableViewDelegate,
                               public platform::UIAlertViewDelegate {
public:
    static constexpr const char* kInterfaceFile = "CSettingViewController";
    static constexpr const char* kDeleteAllNotification = "LocalFileDidDeleteAll_2u2ouu";
    static constexpr const char* kPhotoFormatKey = "PhotoFormat";
    static constexpr const char* kDisplayIconKey = "Quillmere_DisplayIcon";

    // Alert tags.
    static constexpr int64_t kTagDeleteAll = 2012082001;
    static constexpr int64_t kTagSignOutDropbox = 2013102301;
    static constexpr int64_t kTagSignOutBox = 2013102302;
    static constexpr int64_t kTagSignOutGoogleDrive = 2013102303;
    static constexpr int64_t kTagSignOutSkyDrive = 2013102304;

    // Row keys.
    static constexpr const char* kRowSortMethod = "SortMethod";
    static constexpr const char* kRowPhotoSize = "PhotoSize";
    static constexpr const char* kRowPhotoFormat = "PhotoFormat";
    static constexpr const char* kRowKeyManagement = "KeyManagement";
    static constexpr const char* kRowSingleConnection = "UseSingConnection";
    static constexpr const char* kRowImplicitConn = "isImplicitConn";
    static constexpr const char* kRowShowHiddenFiles = "ShowHiddenFiles";
    static constexpr const char* kRowLock = "EnablePasswdAtStart";
    static constexpr const char* kRowChangePassword = "ChangePasswd";
    static constexpr const char* kRowShowAppIcon = "ShowAppIcon";
    static constexpr const char* kRowDeleteAll = "DeleteAllFiles";

    // One cloud service as this screen signs out of it. `signOut` runs the
    // connector's sign-out and calls its argument once the sign-out is done.
    struct CloudService {
        std::string titleKey;
        uint64_t recentType = 0;
        int64_t alertTag = 0;
        std::string logoutMessageKey;
        // Google Drive rebuilds the rows after the screen checks, the others
        // before.
        bool rowsAfterScreenChecks = false;
        std::function<bool()> isSignedIn;
        std::function<bool()> hasTransferTask;
        std::function<void(std::function<void()>)> signOut;
    };
    // The installed cloud services in row order, backed by their connectors
    // (the screen halves of their modules, CServiceScreens).
    static std::vector<CloudService> connectorCloudServices();
    // Replaces the services (tests); an empty list restores the connectors.
    static void setCloudServices(std::vector<CloudService> services);
    // The services set by setCloudServices, held by the current owner.
    struct InstalledServices;


    CSettingViewController();
    ~CSettingViewController() override;

    static std::shared_ptr<CSettingViewController> shareSettings();
    static std::shared_ptr<CSettingViewController> initViewController();
    static void registerInterfaceFiles();

    void loadView() override;
    void viewDidLoad() override;
    void viewWillAppear(bool animated) override;
    void viewDidLayoutSubviews() override;
    bool shouldAutorotate() const override { return true; }
    uint64_t supportedInterfaceOrientations() const override;
    void done();

    std::shared_ptr<platform::UITableView> settingsTableView() const { return settingsTableView_.lock(); }
    const std::vector<std::vector<std::string>>& dataArr() const { return dataArr_; }
    void reloadDataArr();

    // Setting queries and changes.
    int64_t getSortMethod() const;
    void setSortMethod(int64_t method);
    int64_t getDefaultPhotoSize() const;
    void setDefaultPhotoSize(int64_t size);
    bool checkPhotoFormat() const;
    void changePhotoFormat(platform::UIControl& sender);
    bool checkSingleMode() const;
    void changeSingleTransfer(platform::UIControl& sender);
    // Whether FTPS connections use implicit TLS ("isImplicitConn").
    bool checkPassiveMode() const;
    void changeUsePassiveMode(platform::UIControl& sender);
    bool checkShowHiddenFile() const;
    void changeShowHiddenFile(platform::UIControl& sender);
    bool checkDisplayAppIcon() const;
    void changeShowDisplayIcon(platform::UIControl& sender);

    // Delete all local files.
    static bool isProtectedFileOnLocalFilesIsDirIsInRoot(const std::string& name, bool isDir, bool isInRoot);
    bool hasDeletableFiles() const;
    void deleteLocalFileData();

    // Cloud sign-outs.
    void signoutDropbox();
    void signoutBox();
    void signoutGoogleDrive();
    void signoutSkyDrive();
    void backToHome();

    // Passcode lock.
    bool hasStartupProtection() const;
    void changeOpenProtection(platform::UIControl& sender);
    void changePassword();
    void inputPassword();
    void passwordNotMatch();
    void setPassword(const std::optional<std::string>& password);

    // Table.
    int64_t numberOfSectionsInTableView(platform::UITableView& tableView) override;
    int64_t tableViewNumberOfRowsInSection(platform::UITableView& tableView, int64_t section) override;
    std::shared_ptr<platform::UITableViewCell> tableViewCellForRowAtIndexPath(
        platform::UITableView& tableView, const platform::NSIndexPath& indexPath) override;
    std::optional<double> tableViewHeightForRowAtIndexPath(platform::UITableView&,
                                                           const platform::NSIndexPath&) override {
        return 50.0;
    }
    std::optional<double> tableViewHeightForHeaderInSection(platform::UITableView&, int64_t) override { return 14.0; }
    std::optional<double> tableViewHeightForFooterInSection(platform::UITableView&, int64_t) override { return 1.0; }
    std::shared_ptr<platform::UIView> tableViewViewForHeaderInSection(platform::UITableView& tableView,
                                                                      int64_t section) override;
    std::shared_ptr<platform::UIView> tableViewViewForFooterInSection(platform::UITableView& tableView,
                                                                      int64_t section) override;
    void tableViewDidSelectRowAtIndexPath(platform::UITableView& tableView,
                                          const platform::NSIndexPath& indexPath) override;

    void alertViewClickedButtonAtIndex(platform::UIAlertView& alert, int64_t index) override;

private:
    std::shared_ptr<CSettingViewController> self();
    void reloadTable();
    void signOutService(const CloudService& service);
    // The sign-out of the service whose confirmation has that tag.
    void signOutServiceTagged(int64_t alertTag);
    void finishSignOut(const CloudService& service);
    void deleteAllConfirmed();
    // The row of the option cell that holds the control, if any.
    std::optional<platform::NSIndexPath> indexPathOfControl(const platform::UIView& control) const;
    void presentChoiceSheet(const std::string& titleKey, const std::vector<std::string>& choiceKeys,
                            std::function<void(int64_t)> choose, bool fromNavigation);

    std::weak_ptr<platform::UITableView> settingsTableView_;
    std::vector<std::vector<std::string>> dataArr_;
};
