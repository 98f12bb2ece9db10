#pragma once
#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/services/NotificationCenter.h"
#include "platform/ui/UITableView.h"
#include "platform/ui/UITextField.h"
#include "platform/ui/UIViewController.h"
#include "shell/CLocalFileAssistantViewController.h"
#include "shell/CNavigationController.h"
#include "transfer/CSFTPHost.h"

class CHostObject;
class CNewServerSwitchCell;
namespace platform {
class UISegmentedControl;
}

// The editor of one FTP, FTPS or SFTP server definition. It keeps what the
// user types in working values; Save checks them in a fixed order, builds a
// fresh record of the chosen kind (keeping the definition's GUID, so its
// file), saves it (its secrets go to the keychain, never into the file) and
// leaves the screen. The form is one table section: type, name, host, path,
// port, user name, then the password, or for SFTP the log-in choice and the
// password or key-file row, then Save. Main thread only.
// The editor's SFTP log-in choice: the index of the log-in segment (password,
// private key), or the password log-in kept from a record whose log-in type
// is PasswordOrInteractive, which the segment shows as a password.
enum class SFTPLoginChoice : uint64_t { Password = 0, PrivateKey = 1, KeptPasswordOrInteractive = 2 };

class CNewServerViewController : public platform::UIViewController,
                                 public SelectLocalKeyDelegate,
                                 public CNavigationControlerDelegate,
                                 public platform::UITableViewDataSource,
                                 public platform::UITableViewDelegate,
                                 public platform::UITextFieldDelegate {
public:
    static constexpr const char* kInterfaceFile = "CNewServerViewController";
    static constexpr const char* kInterfaceFilePad = "CNewServerViewController-iPad";
    static constexpr uint64_t kFormMode = 0x5C009000;
    // The host address check. The dots outside the brackets match any
    // character; the pattern is kept as it is, since saved definitions were
    // accepted by it.
    static constexpr const char* kHostPattern =
        "^((http|https|ftp|sftp|smb)?://)?(([0-9a-z_!~*'().&=+$%-]+: )?[0-9a-z_!~*'().&=+$%-]+@)?"
        "(([0-9]{1,3}.){3}[0-9]{1,3}|([0-9a-z_!~*'()-]+.)*([0-9a-z][0-9a-z-]{0,61})?[0-9a-z].[a-z]{2,6})"
        "(:[0-9]{1,4})?((/?)|(/[0-9a-z_!~*'().;?:@&=+$,%#-]+)+/?)$";

    // Field tags (and cache keys as decimal text).
    static constexpr int64_t kTagName = 2012102701;
    static constexpr int64_t kTagHost = 2012102702;
    static constexpr int64_t kTagPath = 2012102703;
    static constexpr int64_t kTagPort = 2012102704;
    static constexpr int64_t kTagUserName = 2012102705;
    static constexpr int64_t kTagLoginChoice = 2012102706;
    static constexpr int64_t kTagPassword = 2012102707;
    static constexpr int64_t kTagKeyFile = 2012102708;

    static constexpr const char* kImageValid = "server_input_field_check";
    static constexpr const char* kImageInvalid = "server_cell_input_field_wrong";
    static constexpr const char* kImageTypeChosen = "server_type_unchecked";
    static constexpr const char* kImageTypeNotChosen = "server_type_checked";

    CNewServerViewController();
    ~CNewServerViewController() override;

    static std::shared_ptr<CNewServerViewController> initViewController();
    static void registerInterfaceFiles();
    // Whether the text is a host address the editor accepts; a check that
    // runs past its time limit counts as no.
    static bool isValidHostAddress(const std::string& text);

    // Working values.
    const std::optional<std::string>& pServerGUUID() const { return pServerGUUID_; }
    int64_t pServerType() const { return pServerType_; }
    const std::optional<std::string>& pServerName() const { return pServerName_; }
    const std::optional<std::string>& pServerURL() const { return pServerURL_; }
    const std::optional<std::string>& pServerPath() const { return pServerPath_; }
    uint64_t pServerPort() const { return pServerPort_; }
    const std::optional<std::string>& pServerUserName() const { return pServerUserName_; }
    const std::optional<std::string>& pServerUserPasswd() const { return pServerUserPasswd_; }
    SFTPLoginChoice sftpLoginType() const { return sftpLoginType_; }
    // PrivateKey first forgets the chosen key file.
    void setSftpLoginType(SFTPLoginChoice type);
    // The choice that shows a record's log-in type, and the log-in type a
    // saved choice gives the record (None for a choice the editor does not
    // know).
    static SFTPLoginChoice loginChoiceForRecord(SFTPLoginType type);
    static SFTPLoginType recordLoginTypeForChoice(SFTPLoginChoice choice);
    const std::optional<std::string>& pServerUserKeyFile() const { return pServerUserKeyFile_; }
    const std::optional<std::string>& pServerUserKeyPassphrase() const { return pServerUserKeyPassphrase_; }
    bool pServerIsTrustHost() const { return pServerIsTrustHost_; }

    // Screen state.
    std::shared_ptr<CHostObject> hostItem() const { return hostItem_; }
    void setHostItem(std::shared_ptr<CHostObject> host) { hostItem_ = std::move(host); }
    uint64_t controllerMode() const { return controllerMode_; }
    void setControllerMode(uint64_t mode) { controllerMode_ = mode; }
    bool isKeyboardShown() const { return isKeyboardShown_; }
    std::shared_ptr<platform::UITableView> contentTableView() const { return contentTableView_.lock(); }
    void setContentTableView(const std::shared_ptr<platform::UITableView>& table) { contentTableView_ = table; }
    std::shared_ptr<CNavigationController> assistantViewControllerNav() const { return assistantNav_; }
    std::shared_ptr<CNewServerSwitchCell> serverTypeCell() const { return serverTypeCell_.lock(); }
    std::shared_ptr<platform::UITextField> fieldWithTag(int64_t tag) const;
    std::shared_ptr<platform::UISegmentedControl> loginSegment() const { return loginSegment_.lock(); }
    std::shared_ptr<platform::UITableViewCell> cachedCell(const std::string& key) const;

    void readHostItem();
    bool checkValue();
    void saveHostItem();
    bool saveServerData();
    void connectButtonClicked(platform::UIControl& sender);
    void ftpButtonClicked(platform::UIControl& sender);
    void ftpsButtonClicked(platform::UIControl& sender);
    void sftpButtonClicked(platform::UIControl& sender);
    void selectKeyBtnClicked(platform::UIControl& sender);
    void registerForKeyboardNotifications();
    void unregisterForKeyboardNotifications();
    void keyboardWasShown(const platform::Notification& notification);
    void keyboardWasHidden(const platform::Notification& notification);
    void adjustFrameForIAD();
    void updateFrame() override;
    void appDidEnterBackground(const platform::Notification& notification);

    std::optional<std::string> selectedLocalKeyPath() override { return pServerUserKeyFile_; }
    void SelectLocalKeyDidSelectedPath(const std::optional<std::string>& path) override;

    void loadView() override;
    void viewDidLoad() override;
    void viewWillAppear(bool animated) override;
    void viewDidAppear(bool animated) override;
    void viewWillDisappear(bool animated) override;
    void viewDidLayoutSubviews() override;

    int64_t numberOfSectionsInTableView(platform::UITableView&) override;
    int64_t tableViewNumberOfRowsInSection(platform::UITableView&, int64_t section) override;
    std::shared_ptr<platform::UITableViewCell> tableViewCellForRowAtIndexPath(
        platform::UITableView& table, const platform::NSIndexPath& indexPath) override;
    bool tableViewCanEditRowAtIndexPath(platform::UITableView&, const platform::NSIndexPath&) override { return false; }
    std::optional<double> tableViewHeightForRowAtIndexPath(platform::UITableView&,
                                                           const platform::NSIndexPath& indexPath) override;
    std::optional<double> tableViewHeightForFooterInSection(platform::UITableView&, int64_t) override { return 0.0; }
    std::shared_ptr<platform::UIView> tableViewViewForFooterInSection(platform::UITableView&, int64_t section) override;
    std::optional<platform::NSIndexPath> tableViewWillSelectRowAtIndexPath(platform::UITableView&,
                                                                           const platform::NSIndexPath&) override {
        return std::nullopt;
    }

    void textFieldDidBeginEditing(platform::UITextField& field) override;
    bool textFieldShouldReturn(platform::UITextField& field) override;
    void textFieldDidEndEditing(platform::UITextField& field) override;

private:
    std::shared_ptr<CNewServerViewController> self();
    void alertError(const std::string& messageKey);
    void resignAllFields();
    void switchServerType(int64_t type, const std::string& port, platform::UIControl& sender);
    void reloadForm();
    std::shared_ptr<platform::UITableViewCell> textRow(platform::UITableView& table, int64_t tag);
    std::shared_ptr<platform::UITableViewCell> typeRow(platform::UITableView& table);
    std::shared_ptr<platform::UITableViewCell> loginRow();
    std::shared_ptr<platform::UITableViewCell> keyFileRow();
    std::shared_ptr<platform::UITableViewCell> saveRow();
    template <class T>
    std::shared_ptr<T> cellFromFile(const std::string& key);
    // A key chosen outside the top of the key folder is copied there under a
    // free name, so that the bare file name the record keeps finds it.
    bool bringKeyFileToKeyFolder();
    void presentKeyPicker();

    std::optional<std::string> pServerGUUID_;
    int64_t pServerType_ = 0;
    std::optional<std::string> pServerName_;
    std::optional<std::string> pServerURL_;
    std::optional<std::string> pServerPath_;
    uint64_t pServerPort_ = 0;
    std::optional<std::string> pServerUserName_;
    std::optional<std::string> pServerUserPasswd_;
    SFTPLoginChoice sftpLoginType_ = SFTPLoginChoice::Password;
    std::optional<std::string> pServerUserKeyFile_;
    std::optional<std::string> pServerUserKeyPassphrase_;
    int64_t pServerUserKeyfileFormat_ = 0;
    std::optional<std::string> pServerDownloadLocalPath_;
    uint64_t pServerHostOption_ = 0;
    bool pServerIsTrustHost_ = false;
    std::optional<std::string> pServerCertSubject_;
    std::optional<std::string> pServerCertStartDate_;
    std::optional<std::string> pServerCertExpireDate_;
    // The accepted certificate, carried by the trust flag's rule.
    std::optional<std::vector<uint8_t>> pServerTrustedCertificate_;

    std::shared_ptr<CHostObject> hostItem_;
    uint64_t controllerMode_ = 0;
    bool isKeyboardShown_ = false;
    std::weak_ptr<platform::UITextField> activeField_;
    bool isViewAppearFromKeySelect_ = false;
    std::shared_ptr<CNavigationController> assistantNav_;
    std::map<std::string, std::shared_ptr<platform::UITableViewCell>> cellDict_;
    std::weak_ptr<CNewServerSwitchCell> serverTypeCell_;
    std::map<int64_t, std::weak_ptr<platform::UITextField>> fields_;
    std::weak_ptr<platform::UISegmentedControl> loginSegment_;
    std::weak_ptr<platform::UITableView> contentTableView_;
    std::shared_ptr<int> keyboardObserver_ = std::make_shared<int>(0);
};
