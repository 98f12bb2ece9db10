/*
 * Lists the saved FTP, FTPS and SFTP servers and opens a file browser for the chosen one, from the
 * home menu or as a picker. The record folder is read into one array shared by the table
 * callbacks, the deletion code and the passphrase prompt, and flags on its records carry the last
 * choice and the deletion marks. An SFTP record with an encrypted key stops at an alert, whose
 * answer resumes the opening. Edit mode is a state of the table, so navigation buttons and toolbar
 * are rebuilt after the table has switched.
 */
#include "remote/CServerListViewController.h"

#include "Common/ImportExportKey/CPrivateKeyManager.h"
#include "core/CHostObject.h"
#include "core/CMostRecentTouch.h"
#include "platform/services/Bundle.h"
#include "platform/services/Device.h"
#include "platform/services/FileManager.h"
#include "platform/services/RunLoop.h"
#include "platform/ui/InterfaceFile.h"
#include "platform/ui/TableScreenLayout.h"
#include "platform/ui/UIBarButtonItem.h"
#include "platform/imaging/UIImage.h"
#include "platform/ui/UINavigationBar.h"
#include "platform/ui/UINavigationItem.h"
#include "platform/ui/UITextField.h"
#include "remote/CAddNewServerCell.h"
#include "remote/CFTPSViewController.h"
#include "remote/CFTPViewController.h"
#include "remote/CNewServerViewController.h"
#include "remote/CSFTPViewController.h"
#include "remote/CServerInfoCell.h"
#include "shell/CAlertViewManager.h"
#include "shell/CAppDelegate.h"
#include "shell/CCustomButtons.h"
#include "shell/CFrameworkViewController.h"
#include "shell/CToolBarControl.h"
#include "shell/CToolBarItemConfig.h"
#include "transfer/CFTPHost.h"
#include "transfer/CFTPSHost.h"
#include "transfer/CSFTPHost.h"

using namespace platform;

namespace {

bool isPhone() { return CAppDelegate::isRunningOnIPhoneDevice(); }

std::string localized(const std::string& key) { return Bundle::mainBundle().localizedString(key, "InfoPlist"); }

struct Kind {
    uint64_t recentType;
    const char* icon;
};

// The remembered-browser type and icon of a record whose class fits its
// type; none for any other record.
std::optional<Kind> kindOf(const CHostObject& host) {
    // Type number and class must agree: a record typed FTP that is no CFTPHost breaks out to the
    // nullopt below. makeBrowser relies on this when it casts by type.
    switch (host.hostType()) {
        case CHostObject::kHostTypeFTP:
            if (dynamic_cast<const CFTPHost*>(&host)) return Kind{CMostRecentRecord::kTypeFTP, "server_icon_ftp"};
            break;
        case CHostObject::kHostTypeFTPS:
            if (dynamic_cast<const CFTPSHost*>(&host)) return Kind{CMostRecentRecord::kTypeFTPS, "server_icon_ftps"};
            break;
        case CHostObject::kHostTypeSFTP:
            if (dynamic_cast<const CSFTPHost*>(&host)) return Kind{CMostRecentRecord::kTypeSFTP, "server_icon_sftp"};
            break;
        default:
            break;
    }
    return std::nullopt;
}

// Goes by the type number alone, without the class check of kindOf. The picker's rows take their
// icon from here, while opening a picked row still has to pass kindOf.
const char* iconForType(int64_t type) {
    switch (type) {
        case CHostObject::kHostTypeFTP: return "server_icon_ftp";
        case CHostObject::kHostTypeFTPS: return "server_icon_ftps";
        case CHostObject::kHostTypeSFTP: return "server_icon_sftp";
        default: return nullptr;
    }
}

// A browser of the record's kind with its title, first folder and record;
// null when the record's type and class disagree.
std::shared_ptr<CFileTableViewController> makeBrowser(const std::shared_ptr<CHostObject>& host) {
    auto server = std::dynamic_pointer_cast<CHostServerRecord>(host);
    // kindOf has to pass before the switch, otherwise the cast in the chosen branch could hand the
    // browser a null record.
    if (!server || !kindOf(*host)) return nullptr;
    std::shared_ptr<CFileTableViewController> made;
    switch (host->hostType()) {
        case CHostObject::kHostTypeFTP: {
            auto b = CFTPViewController::create();
            b->setFtpHost(std::dynamic_pointer_cast<CFTPHost>(host));
            b->setFolderPath(server->defaultRemotePath());
            made = b;
            break;
        }
        case CHostObject::kHostTypeFTPS: {
            auto b = CFTPSViewController::create();
            b->setFtpsHost(std::dynamic_pointer_cast<CFTPSHost>(host));
            b->setFolderPath(server->defaultRemotePath());
            made = b;
            break;
        }
        // Only SFTP arrives here, because kindOf has already turned down types other than the
        // three.
        default: {
            auto b = CSFTPViewController::create();
            b->setSftpHost(std::dynamic_pointer_cast<CSFTPHost>(host));
            b->setFolderPath(server->defaultRemotePath());
            made = b;
            break;
        }
    }
    made->setTitle(host->hostName());
    return made;
}

}  // namespace

// The device decides which interface file name is used. Both names are registered with the same
// builder, so the controller is wired up alike on phone and pad.
CServerListViewController::CServerListViewController() {
    setNibName(std::string(isPhone() ? kInterfaceFile : kInterfaceFilePad));
}

CServerListViewController::~CServerListViewController() = default;

// Needs a controller that a shared_ptr already owns, so it cannot be used from the constructor.
std::shared_ptr<CServerListViewController> CServerListViewController::self() {
    return std::static_pointer_cast<CServerListViewController>(shared_from_this());
}

std::shared_ptr<CServerListViewController> CServerListViewController::initViewController() {
    registerInterfaceFiles();
    return std::make_shared<CServerListViewController>();
}

void CServerListViewController::registerInterfaceFiles() {
    CServerInfoCell::registerInterfaceFile();
    // Each name is tested by itself, so the repeated calls from initViewController and loadView
    // register nothing twice.
    for (const char* name : {kInterfaceFile, kInterfaceFilePad}) {
        if (InterfaceFile::isRegistered(name)) continue;
        InterfaceFile::registerBuilder(name, [](InterfaceFileContents& contents, const InterfaceFileOwner& owner) {
            TableScreenLayout layout(contents);
            auto* screen = owner.as<CServerListViewController>();
            // The layout has been made by now. An owner of another class merely gets no outlets
            // and no connection.
            if (!screen) return;
            screen->setOutlets(layout.table, layout.background);
            // In edit mode a tapped row opens the server's editor.
            if (layout.table) layout.table->setAllowsSelectionDuringEditing(true);
            layout.connect(*screen, screen->self());
        });
    }
}

void CServerListViewController::setOutlets(const std::shared_ptr<UITableView>& table,
                                           const std::shared_ptr<UIImageView>& background) {
    contentTableView_ = table;
    backgroundImageView_ = background;
}

void CServerListViewController::loadView() {
    // The builders have to exist before the base class loads the view, also for a controller made
    // directly through its constructor.
    registerInterfaceFiles();
    UIViewController::loadView();
}

// The table is the one place that knows about edit mode, and no flag is kept beside it. Without a
// table the answer is false.
bool CServerListViewController::isEditing() const {
    auto table = contentTableView();
    return table && table->isEditing();
}

// ---- appearing ----

void CServerListViewController::viewDidLoad() {
    UIViewController::viewDidLoad();
    if (auto nav = navigationController()) nav->navigationBar()->setTranslucent(true);
    // In the other modes the title stays whatever it was before.
    if (controllerMode_ == kModeHomeMenu || isPickerMode()) setTitle(localized("ServerList_Title_Server_Key"));
    refreshNavButton();
    reloadToolBar();
}

void CServerListViewController::viewWillAppear(bool animated) {
    UIViewController::viewWillAppear(animated);
    if (auto nav = std::dynamic_pointer_cast<CNavigationController>(navigationController())) {
        nav->unUseToolbarBanner();
        if (isPhone()) nav->showProgressView();
    }
    // Reading again on each appearance lets a server added or changed in the pushed editor show up
    // on return.
    refreshAllData();
}

void CServerListViewController::viewDidAppear(bool animated) {
    UIViewController::viewDidAppear(animated);
    adjustFrameForIAD();
    // The reread in viewWillAppear has wiped the deletion marks, so the toolbar item's state is
    // worked out anew.
    checkButtonState();
}

void CServerListViewController::viewDidLayoutSubviews() {
    UIViewController::viewDidLayoutSubviews();
    // The toolbar's place depends on the view's height, so it is set again after a layout pass.
    adjustFrameForIAD();
}

void CServerListViewController::updateFrame() { adjustFrameForIAD(); }

// Reserves room at the table's bottom for what lies over it: toolbar, progress view and advert,
// each counting 0 when absent. On a phone with the toolbar, a progress view without text and, say,
// an advert 50 high, the inset is 50 + 2.5 + 50 = 102.5.
void CServerListViewController::adjustFrameForIAD() {
    auto table = contentTableView();
    if (!table || !isViewLoaded()) return;
    const bool homeMenu = controllerMode_ == kModeHomeMenu;
    // The toolbar counts only while it has a superview, so one that was taken off the screen
    // leaves no gap.
    const double toolbar = homeMenu && toolBarControl_ && toolBarControl_->superview() ? 50.0 : 0.0;
    double margin = 0.0;
    double advert = 0.0;
    auto nav = std::dynamic_pointer_cast<CNavigationController>(navigationController());
    if (isPhone() && nav) {
        auto app = CAppDelegate::sharedAppDelegate();
        auto framework = app ? app->cframework() : nullptr;
        if (framework && framework->filledWithADView()) advert = app->adHeight();
        if (nav->isShowingProgressView() && !nav->isShowingProgressTextView()) margin = 2.5;
        // The progress view is raised above the advert only while its text view shows: with the
        // toolbar and an advert of 50 it then sits at 100, otherwise at 50.
        nav->showProgressViewAtBottomMargin(toolbar + (nav->isShowingProgressTextView() ? advert : 0.0));
    }
    EdgeInsets inset = table->contentInset();
    // The top inset is carried over as found, while left and right are set to 0.
    table->setContentInset(EdgeInsets{inset.top, 0, toolbar + margin + advert, 0});
    table->setScrollIndicatorInsets(EdgeInsets{inset.top, 0, toolbar + margin + advert, 0});
    if (homeMenu && toolBarControl_) {
        Rect frame = toolBarControl_->frame();
        // The 50 is the toolbar's height from reloadToolBar and also the inset counted above, so
        // the three have to change together.
        frame.origin.y = view()->bounds().height() - 50.0;
        // The pad's toolbar is as wide as the view, which has its size in the
        // centre pane only once it is laid out, after the toolbar was made.
        if (!isPhone()) frame.size.width = view()->bounds().width();
        toolBarControl_->setFrame(frame);
        toolBarControl_->refleshToolBar();
    }
}

// ---- reading ----

void CServerListViewController::refreshAllData() {
    // The choice is remembered by GUID and not by row, because the array is rebuilt below and a
    // record may come back at another place.
    std::optional<std::string> current;
    for (const auto& host : dataSourceArr_) {
        if (host->checkHostFlag(CHostObject::kHostFlagChosenLast)) {
            current = host->hostGUUID();
            break;
        }
    }
    dataSourceArr_.clear();
    std::optional<size_t> restore;
    // The array is already cleared here, so any other mode or server type leaves the list empty.
    const bool readable = controllerMode_ == kModeHomeMenu || isPickerMode();
    // The type decides whether anything is read at all. It does not narrow the list to that one
    // kind.
    const bool kind = supportServerType_ == "FTP" || supportServerType_ == "FTPS" || supportServerType_ == "SFTP";
    if (readable && kind) {
        const std::string folder = CHostObject::hostConfPath();
        if (auto names = FileManager::contentsOfDirectory(folder)) {
            for (const auto& name : *names) {
                // rfind with position 0 matches only at the start: "website-a" is skipped,
                // "my-website-a" is not.
                if (name.rfind("website-", 0) == 0 || name.rfind("smb-", 0) == 0) continue;
                // The reader refuses other record kinds, unreadable files and
                // files whose record names another GUID.
                auto host = CHostObject::hostObjectWithSavedFile(
                    name, {CFTPHost::kArchiveClassName, CFTPSHost::kArchiveClassName, CSFTPHost::kArchiveClassName});
                if (!host) continue;
                if (!std::dynamic_pointer_cast<CFTPHost>(host) && !std::dynamic_pointer_cast<CSFTPHost>(host)) continue;
                dataSourceArr_.push_back(host);
                // The test of current comes first because two absent GUIDs would compare equal.
                // The index is that of the record just added: for the third one, 3 - 1 = 2.
                if (current && host->hostGUUID() == current) restore = dataSourceArr_.size() - 1;
            }
        }
    }
    auto table = contentTableView();
    if (table) table->reloadData();
    // Wipes the flags of the records just read, so deletion marks do not outlast a reread. Only
    // the last choice is put back afterwards.
    for (auto& host : dataSourceArr_) host->setHostFlag(0);
    if (restore && *restore < dataSourceArr_.size()) {
        dataSourceArr_[*restore]->addHostFlag(CHostObject::kHostFlagChosenLast);
        if (table) {
            // Works on the rows of the reloadData above. Asked for earlier, the scroll would have
            // met the old set of rows.
            table->scrollToRowAtIndexPath(NSIndexPath::indexPathForRowInSection(static_cast<int64_t>(*restore), 0),
                                          UITableViewScrollPosition::Middle, false);
        }
    }
}

// ---- table ----

int64_t CServerListViewController::tableViewNumberOfRowsInSection(UITableView& table, int64_t) {
    // An empty list still shows one row, the placeholder, except in edit mode. A valid row number
    // therefore does not prove that a record exists, and the callbacks below check the array
    // themselves.
    if (dataSourceArr_.empty()) return table.isEditing() ? 0 : 1;
    return static_cast<int64_t>(dataSourceArr_.size());
}

std::shared_ptr<UITableViewCell> CServerListViewController::tableViewCellForRowAtIndexPath(
    UITableView& table, const NSIndexPath& indexPath) {
    // Rows are made afresh for every request: none is reused.
    if (dataSourceArr_.empty()) {
        // The interface file holds both kinds of row, and the class asked for picks the right one.
        // Should the file yield none, a cell is made directly.
        auto cell = InterfaceFile::firstObjectOfClass<CAddNewServerCell>(CServerInfoCell::kInterfaceFile);
        if (!cell) cell = std::make_shared<CAddNewServerCell>();
        cell->defaultLayout();
        cell->setSelectionStyle(UITableViewCellSelectionStyle::None);
        return cell;
    }
    auto cell = InterfaceFile::firstObjectOfClass<CServerInfoCell>(CServerInfoCell::kInterfaceFile);
    if (!cell) cell = std::make_shared<CServerInfoCell>();
    cell->defaultLayout();
    // The cell owns its labels, so they refer back to it weakly. A strong reference would make a
    // cycle and keep dropped rows alive.
    std::weak_ptr<CScrollLabelDelegate> labelDelegate = std::static_pointer_cast<CScrollLabelDelegate>(cell);
    cell->serverNameScrollLable()->setLableDelegate(labelDelegate);
    cell->serverDescriptionScrollLable()->setLableDelegate(labelDelegate);
    cell->serverNameScrollLable()->setTextColor(Color::blackColor());
    cell->serverNameScrollLable()->setFont(Font::boldSystemFontOfSize(17.0));
    cell->serverNameScrollLable()->setBackgroundColor(Color::clearColor());
    cell->serverDescriptionScrollLable()->setTextColor(Color::white(1.0 / 3.0));
    cell->serverDescriptionScrollLable()->setFont(Font::boldSystemFontOfSize(11.0));
    cell->serverDescriptionScrollLable()->setBackgroundColor(Color::clearColor());
    cell->setSelectionStyle(UITableViewCellSelectionStyle::None);
    // Hooked up for each new cell. No row number is passed along, since cellSelected finds the row
    // from the button's place in the view tree.
    cell->selectButton()->addTarget(self(), &CServerListViewController::cellSelected, UIControlEventTouchUpInside);

    const auto row = static_cast<size_t>(indexPath.row());
    if (row < dataSourceArr_.size()) {
        const auto& host = dataSourceArr_[row];
        auto server = std::dynamic_pointer_cast<CHostServerRecord>(host);
        const char* icon = nullptr;
        if (controllerMode_ == kModeHomeMenu) {
            if (auto kind = kindOf(*host)) icon = kind->icon;
        } else if (isPickerMode()) {
            cell->selectImage()->setHidden(true);
            icon = iconForType(host->hostType());
        }
        // A record that found no icon gives a row without name, address and picture. Its mark is
        // still set below.
        if (icon && server) {
            cell->setServerName(host->hostName());
            cell->setServerDescription(server->hostAddress());
            cell->serverImage()->setImage(UIImage::imageNamed(icon));
        }
        cell->selectImage()->setImage(UIImage::imageNamed(
            host->checkHostFlag(CHostObject::kHostFlagMarkedForDeletion) ? "cell_selected" : "cell_select"));
    }
    // This second layout is not a repeat: it is what writes the name and address set above into
    // the labels, and the first one ran before they were known. It also picks the edit layout for
    // rows made while editing.
    if (table.isEditing()) cell->editLayout();
    else cell->defaultLayout();
    return cell;
}

void CServerListViewController::tableViewWillDisplayCellForRowAtIndexPath(UITableView&, UITableViewCell& cell,
                                                                          const NSIndexPath&) {
    // Only the placeholder row matches the cast, and server rows pass through untouched.
    if (auto empty = dynamic_cast<CAddNewServerCell*>(&cell)) {
        // The picker's list has no New Server: servers are added from the
        // home menu's list.
        empty->serverNameLabel()->setText(
            localized(isPickerMode() ? "ServerList_Cell_No_Server_Picker_Key" : "ServerList_Cell_No_Server_Key"));
    }
}

void CServerListViewController::tableViewDidSelectRowAtIndexPath(UITableView& table, const NSIndexPath& indexPath) {
    const auto row = static_cast<size_t>(indexPath.row());
    // The placeholder is row 0 of an empty list, so a tap on it ends here.
    if (dataSourceArr_.empty() || row >= dataSourceArr_.size()) return;
    // Holds the controller until the method returns, even if a call below drops the last other
    // reference.
    auto keep = shared_from_this();
    // At most one record should carry the flag, so the old holder loses it before the tapped one
    // gets it. Tapping the same row twice just clears and sets it again.
    for (size_t i = 0; i < dataSourceArr_.size(); ++i) {
        if (dataSourceArr_[i]->checkHostFlag(CHostObject::kHostFlagChosenLast)) {
            dataSourceArr_[i]->removeHostFlag(CHostObject::kHostFlagChosenLast);
            table.reloadRowsAtIndexPaths({NSIndexPath::indexPathForRowInSection(static_cast<int64_t>(i), 0)},
                                         UITableViewRowAnimation::None);
            break;
        }
    }
    auto host = dataSourceArr_[row];
    // Has to be set before anything is opened: the passphrase alert holds no reference to the
    // record and its answer looks for this flag. refreshAllData uses it as well, to scroll back to
    // the row.
    host->addHostFlag(CHostObject::kHostFlagChosenLast);
    table.reloadRowsAtIndexPaths({indexPath}, UITableViewRowAnimation::None);

    if (controllerMode_ == kModeHomeMenu) {
        if (!table.isEditing()) {
            openServer(host);
            return;
        }
        auto editor = CNewServerViewController::initViewController();
        editor->setControllerMode(controllerMode_);
        // The record handed over here is what sets editing a server apart from adding one: the
        // toolbar's New Server item opens the same editor without it.
        editor->setHostItem(host);
        addServerViewController_ = editor;
        if (auto nav = navigationController()) nav->pushViewController(editor, true);
        return;
    }
    if (!isPickerMode() || !kindOf(*host)) return;
    // When this returns true the alert is up, and the browser is pushed later from its answer.
    if (host->hostType() == CHostObject::kHostTypeSFTP && stopsForPassphrase(host)) return;
    pushBrowser(host, controllerMode_);
}

bool CServerListViewController::tableViewCanEditRowAtIndexPath(UITableView&, const NSIndexPath&) {
    // Keeps the placeholder row from being swiped for deletion.
    return !dataSourceArr_.empty();
}

UITableViewCellEditingStyle CServerListViewController::tableViewEditingStyleForRowAtIndexPath(UITableView& table,
                                                                                              const NSIndexPath&) {
    // While editing, rows are chosen by their own mark, so the table's delete control is turned
    // off. Outside edit mode a row offers Delete only where the Edit button is allowed too.
    if (table.isEditing()) return UITableViewCellEditingStyle::None;
    return isNeedNavEditButton() ? UITableViewCellEditingStyle::Delete : UITableViewCellEditingStyle::None;
}

void CServerListViewController::tableViewCommitEditingStyleForRowAtIndexPath(UITableView&,
                                                                            UITableViewCellEditingStyle style,
                                                                            const NSIndexPath& indexPath) {
    const auto row = static_cast<size_t>(indexPath.row());
    if (style != UITableViewCellEditingStyle::Delete || row >= dataSourceArr_.size()) return;
    // The confirmation names the record by its GUID, not by its row: the list
    // may be reread while the question is up.
    registerDeleteConfirm(dataSourceArr_[row]->hostGUUID().value_or(""));
}

// ---- opening ----

void CServerListViewController::pushBrowser(const std::shared_ptr<CHostObject>& host, uint64_t mode) {
    auto browser = makeBrowser(host);
    if (!browser) return;
    browser->setControllerMode(mode);
    // FTPS is tested before the fallback, so an FTPS browser does not end up in the member kept
    // for FTP.
    if (auto sftp = std::dynamic_pointer_cast<CSFTPViewController>(browser)) sftpViewController_ = sftp;
    else if (auto ftps = std::dynamic_pointer_cast<CFTPSViewController>(browser)) ftpsViewController_ = ftps;
    else ftpViewController_ = std::dynamic_pointer_cast<CFTPViewController>(browser);
    if (auto nav = navigationController()) nav->pushViewController(browser, true);
}

void CServerListViewController::presentKept(const std::shared_ptr<UIViewController>& flow) {
    // Lets the callers pass on the controller of a remembered record without testing it for null
    // first.
    if (!flow) return;
    flow->setModalPresentationStyle(UIModalPresentationStyle::FullScreen);
    auto app = CAppDelegate::sharedAppDelegate();
    if (auto framework = app ? app->cframework() : nullptr) {
        framework->rootViewPresentViewController(flow);
        return;
    }
    // Without the application's framework (the list shown on its own).
    std::shared_ptr<UIViewController> presenter = navigationController();
    if (!presenter) presenter = shared_from_this();
    presenter->presentViewController(flow, true);
}

void CServerListViewController::openServer(const std::shared_ptr<CHostObject>& host) {
    if (controllerMode_ != kModeHomeMenu || !host) return;
    auto kind = kindOf(*host);
    if (!kind) return;
    auto& recent = CMostRecentTouch::sharedRecent();
    // Only the phone shows a remembered browser again. On the pad a match changes nothing, and the
    // code goes on to build a new browser.
    if (auto kept = recent.matchedTypeHostObj(kind->recentType, host)) {
        if (isPhone()) {
            presentKept(kept->viewController());
            return;
        }
    }
    // Runs before the passphrase check, so it has taken effect even when the user then cancels the
    // alert.
    recent.cleanupMostRecent();
    if (host->hostType() == CHostObject::kHostTypeSFTP && stopsForPassphrase(host)) return;
    showServerBrowser(host);
}

// Opens without asking for a passphrase. It is reached from openServer once no question is needed,
// and from the alert's answer once the passphrase has been accepted.
void CServerListViewController::showServerBrowser(const std::shared_ptr<CHostObject>& host) {
    auto kind = kindOf(*host);
    auto browser = makeBrowser(host);
    if (!kind || !browser) return;
    if (auto sftp = std::dynamic_pointer_cast<CSFTPViewController>(browser)) sftpViewController_ = sftp;
    else if (auto ftps = std::dynamic_pointer_cast<CFTPSViewController>(browser)) ftpsViewController_ = ftps;
    else ftpViewController_ = std::dynamic_pointer_cast<CFTPViewController>(browser);
    if (isPhone()) {
        // The phone's browser comes in its own flow, closed by its close
        // button, which takes along whatever the browser put on it.
        browser->setControllerMode(kModeServerPhone);
        auto flow = CNavigationController::initWithRootViewControllerNavigationStyle(browser, 0);
        auto kept = CMostRecentTouch::sharedRecent().addRecordTypeHostObjViewController(kind->recentType, host, flow);
        // When no record comes back the new flow is shown all the same, just not as a remembered
        // one.
        presentKept(kept ? kept->viewController() : flow);
        return;
    }
    browser->setControllerMode(kModeHomeMenu);
    if (auto nav = navigationController()) nav->pushViewController(browser, true);
}

// True tells the caller to stop, because the alert is up and its answer carries on. False covers a
// record that is not SFTP, one without a key file name and a key that is not encrypted. The caller
// must have put the chosen-last flag on this record beforehand, or the answer cannot find it.
bool CServerListViewController::stopsForPassphrase(const std::shared_ptr<CHostObject>& host) {
    auto sftp = std::dynamic_pointer_cast<CSFTPHost>(host);
    if (!sftp) return false;
    auto keyName = sftp->keyfileName();
    if (!keyName || keyName->empty()) return false;
    if (!CPrivateKeyManager::sharedKeyManager().isEncryptedPrivateKey(sftp->keyFilePath())) return false;
    askPassphrase();
    return true;
}

void CServerListViewController::askPassphrase() {
    auto alert = std::make_shared<UIAlertView>(
        localized("Alert_Title_Info_Key"), localized("IK_input_Passphrase_Key"),
        std::static_pointer_cast<UIAlertViewDelegate>(self()), localized("Alert_Button_Cancel_Key"),
        std::vector<std::string>{localized("Alert_Button_OK_Key")});
    // Both alerts report to the same click handler, which tells them apart by this tag.
    alert->setTag(kTagPassphrasePrompt);
    alert->setAlertViewStyle(UIAlertViewStyle::SecureTextInput);
    CAlertViewManager::sharedInstance()->registration(alert);
}

// ---- edit mode and deletion ----

void CServerListViewController::registerDeleteConfirm(std::optional<std::string> guid) {
    auto alert = std::make_shared<UIAlertView>(
        localized("Alert_Title_Warning_Key"), localized("Alert_DeleteServer_Key"),
        std::static_pointer_cast<UIAlertViewDelegate>(self()), localized("Alert_Button_No_Key"),
        std::vector<std::string>{localized("Alert_Button_Yes_Key")});
    alert->setTag(kTagDeleteConfirm);
    auto manager = CAlertViewManager::sharedInstance();
    // The attached GUID is all that separates the two deletions: with it the answer removes that
    // one record, without it the answer removes the marked ones.
    if (guid) manager->registrationUserObject(alert, CAlertUserObject(*guid));
    else manager->registration(alert);
}

void CServerListViewController::alertViewClickedButtonAtIndex(UIAlertView& alert, int64_t index) {
    // Index 0 is the cancel button, No or Cancel. The single other button, Yes or OK, has index 1.
    if (index != 1) return;
    auto keep = shared_from_this();
    if (alert.tag() == kTagDeleteConfirm) {
        const auto object = CAlertViewManager::sharedInstance()->getUserObjectByAlert(&alert);
        if (const auto& guid = object.text()) {
            // The record that still carries the GUID, wherever it now stands;
            // nothing when it has gone meanwhile.
            for (auto it = dataSourceArr_.begin(); it != dataSourceArr_.end(); ++it) {
                // An absent GUID on a record compares unequal to the text, so such a record is
                // passed over.
                if ((*it)->hostGUUID() == *guid) {
                    (*it)->deleteSavedFile();
                    // Erasing invalidates the iterator, so the loop has to end right after it.
                    dataSourceArr_.erase(it);
                    break;
                }
            }
            // The array is already up to date, so redrawing is enough. The flags on the remaining
            // records survive, which a reread through refreshAllData would not allow.
            reloadTableView();
            return;
        }
        // No GUID came with the alert, so the marked records go. The iterator advances only when
        // nothing was erased, because erase already returns the next one: with A and B marked in
        // A, B, C, both are removed and C stays.
        for (auto it = dataSourceArr_.begin(); it != dataSourceArr_.end();) {
            if ((*it)->checkHostFlag(CHostObject::kHostFlagMarkedForDeletion)) {
                (*it)->deleteSavedFile();
                it = dataSourceArr_.erase(it);
            } else {
                ++it;
            }
        }
        // The reread clears the flags, so the check after it finds nothing marked and disables the
        // Remove item.
        refreshAllData();
        checkButtonState();
        return;
    }
    if (alert.tag() != kTagPassphrasePrompt) return;
    std::shared_ptr<CSFTPHost> host;
    // The alert knows no record, so the chosen-last flag leads to it. If the list was reread while
    // the question was up, refreshAllData has put the flag back on the record with the same GUID.
    for (const auto& record : dataSourceArr_) {
        if (record->checkHostFlag(CHostObject::kHostFlagChosenLast)) {
            host = std::dynamic_pointer_cast<CSFTPHost>(record);
            if (host) break;
        }
    }
    if (!host) return;
    auto field = alert.textFieldAtIndex(0);
    const std::string passphrase = field ? field->text() : std::string();
    // An empty answer brings the question up again. A wrong one only gets a warning, after which
    // the user has to tap the row again.
    if (passphrase.empty()) {
        askPassphrase();
        return;
    }
    if (!CPrivateKeyManager::sharedKeyManager().isValidPrivateKeyPassword(host->keyFilePath(), passphrase)) {
        // The empty delegate keeps the tap on this warning's button from coming back to this
        // handler.
        auto warning = std::make_shared<UIAlertView>(localized("Alert_Title_Warning_Key"),
                                                     localized("IK_Input_Correct_Passphrase_Again_Key"),
                                                     std::weak_ptr<UIAlertViewDelegate>(),
                                                     localized("Alert_Button_OK_Key"), std::vector<std::string>{});
        CAlertViewManager::sharedInstance()->registration(warning);
        return;
    }
    // Kept in memory for this session only: the record file is not rewritten.
    host->setKeyfilePassphrase(passphrase);
    // The browser opens as it does without a passphrase: from the home menu
    // in a flow of its own on the phone, inside the picker's flow there.
    if (controllerMode_ == kModeHomeMenu) showServerBrowser(host);
    else pushBrowser(host, controllerMode_);
}

void CServerListViewController::cellSelected(UIControl& button) {
    auto table = contentTableView();
    if (!table) return;
    // Climbs from the button to the row that contains it, however deep it sits. If the top is
    // reached without finding one, the view is null and so is the cast below.
    std::shared_ptr<UIView> view = button.superview();
    while (view && !std::dynamic_pointer_cast<CServerInfoCell>(view)) view = view->superview();
    auto cell = std::dynamic_pointer_cast<CServerInfoCell>(view);
    if (!cell) return;
    // The row is looked up at the moment of the tap, since deletions and rereads move records to
    // other rows.
    auto indexPath = table->indexPathForCell(*cell);
    if (!indexPath || indexPath->row() >= static_cast<int64_t>(dataSourceArr_.size())) return;
    auto& host = dataSourceArr_[static_cast<size_t>(indexPath->row())];
    if (host->checkHostFlag(CHostObject::kHostFlagMarkedForDeletion)) {
        host->removeHostFlag(CHostObject::kHostFlagMarkedForDeletion);
    } else {
        host->addHostFlag(CHostObject::kHostFlagMarkedForDeletion);
    }
    // Changes the picture in the cell on screen. Reloading the row would build a new cell for it.
    cell->selectImage()->setImage(UIImage::imageNamed(
        host->checkHostFlag(CHostObject::kHostFlagMarkedForDeletion) ? "cell_selected" : "cell_select"));
    checkButtonState();
}

void CServerListViewController::checkButtonState() {
    if (!toolBarControl_) return;
    // The toolbar carries a single item, tagged for the mode it was built in. If it has not been
    // rebuilt since the mode changed, the lookup by tag may find nothing and no state is set.
    if (isEditing()) {
        bool anyMarked = false;
        for (const auto& host : dataSourceArr_) {
            anyMarked = anyMarked || host->checkHostFlag(CHostObject::kHostFlagMarkedForDeletion);
        }
        if (auto item = toolBarControl_->toolBarItemWithTag(kTagRemove)) item->itemEnable(anyMarked);
    } else if (auto item = toolBarControl_->toolBarItemWithTag(kTagNewServer)) {
        item->itemEnable(true);
    }
}

void CServerListViewController::editButtonClicked() {
    // The table switches first because the buttons and the toolbar ask it for the mode.
    // checkButtonState comes last, since reloadToolBar creates the Remove item enabled and it must
    // be disabled until a row is marked.
    if (auto table = contentTableView()) table->setEditing(true, true);
    refreshNavButton();
    reloadToolBar();
    checkButtonState();
}

void CServerListViewController::doneButtonClicked() {
    if (auto table = contentTableView()) table->setEditing(false, true);
    // Marks do not survive leaving edit mode, so the next round of editing starts with none.
    for (auto& host : dataSourceArr_) host->removeHostFlag(CHostObject::kHostFlagMarkedForDeletion);
    refreshNavButton();
    reloadToolBar();
    checkButtonState();
    std::weak_ptr<CServerListViewController> weak = self();
    // The table is still animating out of edit mode, so the rows are redrawn 0.2 seconds later.
    // Only then do they pick up the cleared marks.
    RunLoop::main().performAfterDelay(shared_from_this(), 0.2, [weak] {
        if (auto s = weak.lock()) s->reloadTableView();
    });
}

void CServerListViewController::didItemClicked(CToolBarItem& item) {
    didItemClicked(static_cast<int64_t>(item.itemTag()));
}

void CServerListViewController::didItemClicked(int64_t tag) {
    if (tag == kTagRemove) {
        // No GUID means the marked records. checkButtonState keeps this item disabled while
        // nothing is marked.
        registerDeleteConfirm(std::nullopt);
    } else if (tag == kTagNewServer) {
        auto editor = CNewServerViewController::initViewController();
        // No record is handed to the editor here, unlike for a tapped row.
        editor->setControllerMode(controllerMode_);
        addServerViewController_ = editor;
        if (auto nav = navigationController()) nav->pushViewController(editor, true);
    }
}

// ---- bars ----

bool CServerListViewController::isNeedNavBackButton() const {
    // The mode is read in two ways: whole values such as kModeHomeMenu are compared with ==, while
    // rights such as this one are tested as bits.
    if (!(controllerMode_ & kModeBackButton)) return false;
    auto nav = navigationController();
    // At the root of the navigation stack there is nothing to go back to, so no button is shown
    // even if the mode asks for one.
    return nav && !nav->viewControllers().empty() && nav->viewControllers().front().get() != this;
}

bool CServerListViewController::isNeedNavCloseButton() const { return (controllerMode_ & kModeCloseButton) != 0; }

bool CServerListViewController::isNeedNavEditButton() const {
    // In a presented flow editing is off even with the edit bit set. Swiping to delete follows the
    // same answer.
    return (controllerMode_ & kModeEditButton) && !(controllerMode_ & kModePresentedFlow);
}

void CServerListViewController::refreshNavButton() {
    if (isNeedNavBackButton()) CCustomButtons::setBackButtonOnCurrentViewController(self());
    // The controller owns its navigation item and through it the buttons. A strong reference in
    // their handlers would close the circle and keep the controller alive.
    std::weak_ptr<CServerListViewController> weak = self();
    auto button = [weak](const std::string& title, void (CServerListViewController::*method)()) {
        return UIBarButtonItem::itemWithTitle(title, UIBarButtonItemStyle::Plain, [weak, method](UIBarButtonItem&) {
            if (auto s = weak.lock()) ((*s).*method)();
        });
    };
    // The first entry stands furthest to the right, so Close keeps the corner and Edit or Done
    // comes beside it.
    std::vector<std::shared_ptr<UIBarButtonItem>> right;
    if (isNeedNavCloseButton()) {
        auto close = button("", &CServerListViewController::closeButtonClicked);
        close->setImage(UIImage::imageNamed("close"));
        right.push_back(close);
    }
    if (isNeedNavEditButton()) {
        if (isEditing()) {
            right.push_back(button(localized("NavBar_Button_Done_Key"), &CServerListViewController::doneButtonClicked));
        } else {
            auto edit = button("", &CServerListViewController::editButtonClicked);
            edit->setImage(UIImage::imageNamed("edit"));
            right.push_back(edit);
        }
    }
    // Replaces the whole set, which is how Edit gives way to Done. An empty list leaves the right
    // side bare.
    navigationItem()->setRightBarButtonItems(right);
    if (auto nav = navigationController()) nav->navigationBar()->setTintColor(Color::whiteColor());
}

void CServerListViewController::reloadToolBar() {
    // Modes without the toolbar bit, and presented flows, leave toolBarControl_ as it is. While
    // that is null, checkButtonState has nothing to do.
    if (!(controllerMode_ & kModeToolbar) || (controllerMode_ & kModePresentedFlow)) return;
    if (auto nav = std::dynamic_pointer_cast<CNavigationController>(navigationController())) {
        nav->clearToolbarBannerSubItem();
    }
    // The old bar has to leave the view before the pointer is overwritten, or the view would go on
    // holding and showing it.
    if (toolBarControl_) toolBarControl_->removeFromSuperview();
    const double width = isPhone() ? Device::currentDevice().screenWidth() : view()->bounds().width();
    // The top position is only a start. In home menu mode adjustFrameForIAD moves the bar down: in
    // a view 480 high, y becomes 480 - 50 = 430.
    toolBarControl_ = CToolBarControl::initWithFrameWithStyle(Rect(0, 0, width, 50), 3);
    auto item = toolBarControl_->addToolBarItem();
    auto look = item->addToolItemConfig();
    const bool editing = isEditing();
    const std::string label = localized(editing ? "Toolbar_Button_Remove_Key" : "Toolbar_Button_NewServer_Key");
    const std::string image = editing ? "toolbar_type_label_bg0" : "toolbar_type_label_bg1";
    look->configSelectImageLabelColor(image, label, Color::whiteColor());
    look->configUnSelectImageLabelColor(image, label, Color::whiteColor());
    // Only the disabled look differs, by its grey label. That is how the Remove item shows that
    // nothing is marked.
    look->configDisableImageLabelColor(image, label, Color::grayColor());
    item->changeConfigByIndex(0);
    item->itemEnable(true);
    // The tag follows the same editing state as the label, and both click handling and
    // checkButtonState go by it.
    item->setItemTag(static_cast<uint64_t>(editing ? kTagRemove : kTagNewServer));
    item->setDelegate(std::static_pointer_cast<CToolBarItemDelegate>(self()));
    view()->addSubview(toolBarControl_);
    // Comes after addSubview because the toolbar counts towards the table's inset only once it has
    // a superview.
    adjustFrameForIAD();
}

void CServerListViewController::closeButtonClicked() {
    auto app = CAppDelegate::sharedAppDelegate();
    if (auto framework = app ? app->cframework() : nullptr) {
        // The phone names the navigation controller to dismiss. The pad goes through a call of its
        // own that takes none.
        if (isPhone()) framework->rootViewDissmisPresentedViewController(navigationController());
        else framework->rootViewDissmisPresentedViewControllerAndReserveDetailView(false);
        return;
    }
    std::shared_ptr<UIViewController> presented = navigationController();
    if (!presented) presented = shared_from_this();
    // Does nothing when nobody presented this screen, as when the list is itself the root.
    if (presented->presentingViewController()) presented->dismissViewControllerAnimated(true);
}

void CServerListViewController::backButtonClicked() {
    if (auto nav = navigationController()) nav->popViewControllerAnimated(true);
}

void CServerListViewController::reloadTableView() {
    if (auto table = contentTableView()) table->reloadData();
}

void CServerListViewController::removeTooBarView() {
    if (toolBarControl_) toolBarControl_->removeFromSuperview();
    // With the pointer gone, checkButtonState returns at once, and the next adjustFrameForIAD no
    // longer counts the bar's 50 points.
    toolBarControl_.reset();
}
