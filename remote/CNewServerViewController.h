/*
 * Declares the screen that edits one server definition and is its own table data source, table
 * delegate, text field delegate and key picker delegate. An owner gets it from initViewController,
 * sets the mode and, for an existing server, the host item, and then shows it. From there the
 * table asks for rows, the rows' controls call back into the class, and the changes gather in one
 * draft. References to controls are weak; the cell cache and the view hierarchy keep the controls
 * alive.
 */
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
#include "remote/CServerDraft.h"
#include "shell/CLocalFileAssistantViewController.h"
#include "shell/CNavigationController.h"

class CHostObject;
class CNewServerSwitchCell;
namespace platform {
class UISegmentedControl;
}

// The editor of one FTP, FTPS or SFTP server definition: the form over a
// CServerDraft. Each field hands what the user types to the draft; Save runs
// the draft's checks, saves the record it makes (its secrets go to the
// keychain, never into the file) and leaves the screen. The form is one table
// section: type, name, host, path, port, user name, then the password, or for
// SFTP the log-in choice and the password or key-file row, then Save. Main
// thread only.
class CNewServerViewController : public platform::UIViewController,
                                 public SelectLocalKeyDelegate,
                                 public CNavigationControlerDelegate,
                                 public platform::UITableViewDataSource,
                                 public platform::UITableViewDelegate,
                                 public platform::UITextFieldDelegate {
public:
    // The phone and the pad name are registered with the same builder, which sizes the view from
    // the screen.
    static constexpr const char* kInterfaceFile = "CNewServerViewController";
    static constexpr const char* kInterfaceFilePad = "CNewServerViewController-iPad";
    // The one mode in which the table has a section; with another value the form is empty.
    static constexpr uint64_t kFormMode = 0x5C009000;
    // Field tags (and cache keys as decimal text).
    static constexpr int64_t kTagName = 2012102701;
    // Tags must differ from one another: they index fields_, choose the draft value and, as text,
    // name the cached cell.
    static constexpr int64_t kTagHost = 2012102702;
    static constexpr int64_t kTagPath = 2012102703;
    static constexpr int64_t kTagPort = 2012102704;
    static constexpr int64_t kTagUserName = 2012102705;
    // Names the log-in row in the cell cache. Like kTagKeyFile it has no text field, so
    // fieldWithTag finds nothing for it.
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

    // The server being edited.
    const CServerDraft& draft() const { return draft_; }

    // Screen state.
    std::shared_ptr<CHostObject> hostItem() const { return hostItem_; }
    // Null means a new server. Set it before the view loads: the draft is read from it in
    // viewDidLoad and viewWillAppear, not here.
    void setHostItem(std::shared_ptr<CHostObject> host) { hostItem_ = std::move(host); }
    uint64_t controllerMode() const { return controllerMode_; }
    // Does not reload the table, so it belongs before the form is first shown.
    void setControllerMode(uint64_t mode) { controllerMode_ = mode; }
    bool isKeyboardShown() const { return isKeyboardShown_; }
    // Null until the interface has been built, so callers test it.
    std::shared_ptr<platform::UITableView> contentTableView() const { return contentTableView_.lock(); }
    void setContentTableView(const std::shared_ptr<platform::UITableView>& table) { contentTableView_ = table; }
    std::shared_ptr<CNavigationController> assistantViewControllerNav() const { return assistantNav_; }
    std::shared_ptr<CNewServerSwitchCell> serverTypeCell() const { return serverTypeCell_.lock(); }
    std::shared_ptr<platform::UITextField> fieldWithTag(int64_t tag) const;
    std::shared_ptr<platform::UISegmentedControl> loginSegment() const { return loginSegment_.lock(); }
    std::shared_ptr<platform::UITableViewCell> cachedCell(const std::string& key) const;

    void readHostItem();
    // Shows an alert when it returns false, so a caller has nothing to report itself.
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

    // Lets the picker know which key is chosen now; empty when there is none.
    std::optional<std::string> selectedLocalKeyPath() override { return draft_.pServerUserKeyFile(); }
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
    // No height, together with the tiny view from tableViewViewForFooterInSection, leaves nothing
    // visible below the form.
    std::optional<double> tableViewHeightForFooterInSection(platform::UITableView&, int64_t) override { return 0.0; }
    std::shared_ptr<platform::UIView> tableViewViewForFooterInSection(platform::UITableView&, int64_t section) override;
    std::optional<platform::NSIndexPath> tableViewWillSelectRowAtIndexPath(platform::UITableView&,
                                                                           const platform::NSIndexPath&) override {
        // Refuses the selection, so a tap has an effect through a row's own controls alone.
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
    // Defined in the .cpp file, where its uses are; a call from another source file would not
    // link.
    template <class T>
    std::shared_ptr<T> cellFromFile(const std::string& key);
    void presentKeyPicker();

    CServerDraft draft_;
    // The stored record behind the form, null for a new server until the first save.
    std::shared_ptr<CHostObject> hostItem_;
    uint64_t controllerMode_ = 0;
    // True while the table is shortened for the keyboard; it guards against shortening twice and
    // holds off adjustFrameForIAD.
    bool isKeyboardShown_ = false;
    // The field being edited, empty between edits.
    std::weak_ptr<platform::UITextField> activeField_;
    // Makes the next viewWillAppear skip the reread of the saved file.
    bool isViewAppearFromKeySelect_ = false;
    std::shared_ptr<CNavigationController> assistantNav_;
    // Owns the built cells, keyed by tag as text, or by a fixed word for the type and Save rows.
    std::map<std::string, std::shared_ptr<platform::UITableViewCell>> cellDict_;
    std::weak_ptr<CNewServerSwitchCell> serverTypeCell_;
    // Filled as rows are built, so a missing tag means the row has not been needed yet.
    std::map<int64_t, std::weak_ptr<platform::UITextField>> fields_;
    std::weak_ptr<platform::UISegmentedControl> loginSegment_;
    std::weak_ptr<platform::UITableView> contentTableView_;
    // An identity for the notification centre; the address counts and the number in it is not
    // read.
    std::shared_ptr<int> keyboardObserver_ = std::make_shared<int>(0);
};
