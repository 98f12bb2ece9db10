/*
 * Shows the settings as a table, stores the changes and runs the dialogs for deleting local files,
 * signing out of cloud services and setting a passcode. reloadDataArr turns the current state into
 * sections of string keys, and the table callbacks find a row's key by section and row, so the
 * keys must be rebuilt before the table is reloaded whenever the set of rows changes. Choice rows
 * store the index picked in a sheet. Deleting and signing out wait for an alert, whose tag leads
 * alertViewClickedButtonAtIndex back to the right action.
 */
#include "shell/CSettingViewController.h"

#include <filesystem>
#include <system_error>

#include "core/CMostRecentTouch.h"
#include "core/ProtectedLocalNames.h"
#include "core/Utils.h"
#include "platform/imaging/UIImage.h"
#include "platform/services/Bundle.h"
#include "platform/services/Container.h"
#include "platform/services/Device.h"
#include "platform/services/FileManager.h"
#include "platform/services/InstanceOwner.h"
#include "platform/services/NotificationCenter.h"
#include "platform/services/RunLoop.h"
#include "platform/services/UserDefaults.h"
#include "platform/ui/InterfaceFile.h"
#include "platform/ui/UIAlertController.h"
#include "platform/ui/UIBarButtonItem.h"
#include "platform/ui/UILog.h"
#include "platform/ui/UINavigationBar.h"
#include "platform/ui/UINavigationController.h"
#include "platform/ui/UINavigationItem.h"
#include "shell/CAlertViewManager.h"
#include "shell/CAppDelegate.h"
#include "shell/CCloudBrowsingScreen.h"
#include "shell/CFrameworkViewController.h"
#include "shell/CKeyManagementViewController.h"
#include "shell/CNavigationController.h"
#include "shell/CServiceScreens.h"
#include "shell/CSettingKeyManagementCellTableViewCell.h"
#include "shell/CSettingSortMethodCellTableViewCell.h"
#include "shell/CShowHiddenFileCell.h"
#include "shell/CUnlockScreenViewController.h"

using namespace platform;

// Wraps the service list in a type of its own, because InstanceOwner is asked for shared objects
// by type.
struct CSettingViewController::InstalledServices {
    std::vector<CSettingViewController::CloudService> services;
};

namespace {

std::string localized(const std::string& key) { return Bundle::mainBundle().localizedString(key, "InfoPlist"); }

// Handed out by reference, so that the first filling in cloudServices and the replacement in
// setCloudServices both change the one shared list.
std::vector<CSettingViewController::CloudService>& installedServices() {
    return platform::InstanceOwner::shared<CSettingViewController::InstalledServices>()->services;
}

// Fills the list from the connector modules at first use and keeps it from then on. An empty list
// is asked for again at each call, so modules installed after an early call are still found, and
// passing an empty list to setCloudServices brings the connector services back.
const std::vector<CSettingViewController::CloudService>& cloudServices() {
    auto& services = installedServices();
    if (services.empty()) services = CSettingViewController::connectorCloudServices();
    return services;
}

// Empty while there is no app delegate, so callers test the result before they use it.
std::shared_ptr<CFrameworkViewController> settingFramework() {
    auto app = CAppDelegate::sharedAppDelegate();
    return app ? app->cframework() : nullptr;
}

// Whether the controller is a navigation controller whose top screen browses
// the cloud service of the given type.
bool showsBrowserOf(const std::shared_ptr<UIViewController>& controller, uint64_t type) {
    // Casting an empty pointer gives an empty pointer, so a missing controller, one of another
    // class and a navigation controller without a top screen all answer false.
    auto navigation = std::dynamic_pointer_cast<CNavigationController>(controller);
    if (!navigation) return false;
    auto browser = std::dynamic_pointer_cast<CCloudBrowsingScreen>(navigation->topViewController());
    return browser && browser->browsedCloudType() == type;
}

// Takes the table's own background colour, so the gaps between sections look like the table behind
// them. Each header and footer gets a new view, as a view can sit in only one place.
std::shared_ptr<UIView> backgroundView(const UITableView& table) {
    auto view = std::make_shared<UIView>();
    view->setBackgroundColor(table.backgroundColor());
    return view;
}

}  // namespace

// ---- cloud services ----

std::vector<CSettingViewController::CloudService> CSettingViewController::connectorCloudServices() {
    std::vector<CloudService> services;
    for (const auto& screens : CServiceScreens::installed()) {
        CloudService service;
        service.titleKey = screens->titleKey;
        service.recentType = screens->recordType;
        service.alertTag = screens->signOutAlertTag;
        service.logoutMessageKey = screens->signOutMessageKey;
        service.rowsAfterScreenChecks = screens->rowsAfterScreenChecks;
        service.isSignedIn = screens->isSignedIn;
        service.hasTransferTask = screens->hasTransferTask;
        // Must be set for each service, since a confirmed sign-out calls it directly; isSignedIn
        // and hasTransferTask may be empty and are tested before they are called.
        service.signOut = screens->signOut;
        services.push_back(std::move(service));
    }
    return services;
}

// Changes the list at once but not the rows already built from it; an open screen follows at its
// next reloadDataArr.
void CSettingViewController::setCloudServices(std::vector<CloudService> services) {
    installedServices() = std::move(services);
}


// ---- life ----

CSettingViewController::CSettingViewController() { setNibName(std::string(kInterfaceFile)); }

CSettingViewController::~CSettingViewController() = default;

// Works only once a shared_ptr holds the screen, so neither the constructor nor the destructor may
// call it.
std::shared_ptr<CSettingViewController> CSettingViewController::self() {
    return std::static_pointer_cast<CSettingViewController>(shared_from_this());
}

// Passes initViewController as the maker, so the shared screen gets the same set-up as one made
// directly: builders registered and the interface file chosen for the device.
std::shared_ptr<CSettingViewController> CSettingViewController::shareSettings() {
    return platform::InstanceOwner::shared<CSettingViewController>(initViewController);
}

std::shared_ptr<CSettingViewController> CSettingViewController::initViewController() {
    registerInterfaceFiles();
    auto screen = std::make_shared<CSettingViewController>();
    // Replaces the plain name set by the constructor with the one for this device. The builders
    // are registered first, so that the name can be found when the view loads.
    screen->setNibName(InterfaceFile::nameForDevice(kInterfaceFile));
    return screen;
}

void CSettingViewController::registerInterfaceFiles() {
    CShowHiddenFileCell::registerInterfaceFiles();
    // The plain name alone is tested, because both names are registered together below. The row
    // cell's own files are handled before this early return and so on each call.
    if (InterfaceFile::isRegistered(kInterfaceFile)) return;
    auto builder = [](InterfaceFileContents& contents, const InterfaceFileOwner& owner) {
        auto& device = Device::currentDevice();
        auto root = std::make_shared<UIView>(Rect(0, 0, device.screenWidth(), device.screenHeight()));
        root->setAutoresizingMask(UIViewAutoresizingFlexibleWidth | UIViewAutoresizingFlexibleHeight);
        auto table = std::make_shared<UITableView>(root->bounds(), UITableViewStyle::Grouped);
        root->addSubview(table);
        contents.addObject(root);
        auto* screen = owner.as<CSettingViewController>();
        // For an owner of another type the builder still delivers the view and its table, but
        // connects them to nothing.
        if (!screen) return;
        screen->setView(root);
        screen->settingsTableView_ = table;
        auto shared = screen->self();
        table->setDataSource(std::static_pointer_cast<UITableViewDataSource>(shared));
        table->setDelegate(std::static_pointer_cast<UITableViewDelegate>(shared));
    };
    InterfaceFile::registerBuilder(kInterfaceFile, builder);
    // The pad name shares the builder, which takes its size from the device's screen and so needs
    // no second layout.
    InterfaceFile::registerBuilder(std::string(kInterfaceFile) + "-iPad", builder);
}

void CSettingViewController::loadView() {
    // A screen made by the constructor alone has not been through initViewController, so the
    // builders are registered here, before the base class loads the interface file.
    registerInterfaceFiles();
    UIViewController::loadView();
}

void CSettingViewController::viewDidLoad() {
    setTitle(localized("Settings_Title_Key"));
    const bool phone = CAppDelegate::isRunningOnIPhoneDevice();
    if (auto navigation = navigationController()) {
        navigation->navigationBar()->setBackgroundImage(UIImage::imageNamed(phone ? "nav_bar_bg" : "pad_present_nav_bar_bg"));
    }
    // The screen owns its navigation item and through it the button, so a strong pointer in the
    // button's action would close a cycle and keep the screen alive.
    std::weak_ptr<CSettingViewController> weak = self();
    navigationItem()->setRightBarButtonItem(std::make_shared<UIBarButtonItem>(
        localized("NavBar_Button_Done_Key"), UIBarButtonItemStyle::Plain, [weak](UIBarButtonItem&) {
            if (auto screen = weak.lock()) screen->done();
        }));
    if (auto table = settingsTableView()) {
        table->setSeparatorStyle(0);
        table->setBackgroundColor(Color::groupTableViewBackgroundColor());
    }
}

void CSettingViewController::viewWillAppear(bool animated) {
    UIViewController::viewWillAppear(animated);
    // A sign-in or a passcode change made while the screen was away alters which rows exist, so
    // the keys are rebuilt at each appearance, and before the table reads them.
    reloadDataArr();
    reloadTable();
}

void CSettingViewController::viewDidLayoutSubviews() {
    // The builder gives the resizing mask to the root view and not to the table, so the table is
    // fitted to the new bounds here, for instance after a rotation.
    if (auto table = settingsTableView()) table->setFrame(view()->bounds());
}

uint64_t CSettingViewController::supportedInterfaceOrientations() const {
    if (CAppDelegate::isRunningOnIPhoneDevice()) {
        return UIInterfaceOrientationMaskPortrait | UIInterfaceOrientationMaskPortraitUpsideDown;
    }
    return UIInterfaceOrientationMaskLandscape;
}

void CSettingViewController::done() { dismissViewControllerAnimated(true); }

void CSettingViewController::reloadTable() {
    // There is no table until the view has loaded, and the setters may be called before that; the
    // change is then simply stored and shown later.
    if (auto table = settingsTableView()) table->reloadData();
}

// Builds the table's content from nothing, one inner list for each section. On a phone with the
// lock on and one service signed in that makes 7 single rows, the lock section with 2 rows, the
// delete row and the cloud section: 10 sections. A pad has one more, for the app icon switch.
void CSettingViewController::reloadDataArr() {
    dataArr_.clear();
    for (const char* key : {kRowSortMethod, kRowPhotoSize, kRowPhotoFormat, kRowKeyManagement, kRowSingleConnection,
                            kRowImplicitConn, kRowShowHiddenFiles}) {
        dataArr_.push_back({key});
    }
    std::vector<std::string> lock{kRowLock};
    // Changing the password makes sense only when there is one, so this row comes and goes with
    // the lock. That is why setPassword rebuilds the keys and does not merely reload the table.
    if (hasStartupProtection()) lock.emplace_back(kRowChangePassword);
    dataArr_.push_back(lock);
    if (!CAppDelegate::isRunningOnIPhoneDevice()) dataArr_.push_back({kRowShowAppIcon});
    dataArr_.push_back({kRowDeleteAll});
    std::vector<std::string> cloud;
    for (const auto& service : cloudServices()) {
        // Cloud rows use the localised title itself as their key, unlike the fixed rows. Titles
        // must therefore differ from each other and from the kRow keys, or the cell code would
        // pick the wrong branch.
        if (service.isSignedIn && service.isSignedIn()) cloud.push_back(localized(service.titleKey));
    }
    // With nobody signed in the section is left out altogether, so no empty group appears at the
    // end.
    if (!cloud.empty()) dataArr_.push_back(cloud);
}

// ---- setting queries and changes ----

int64_t CSettingViewController::getSortMethod() const { return Utils::getSortMethod(); }

void CSettingViewController::setSortMethod(int64_t method) {
    // Choosing the current method again writes nothing and leaves the table alone. The number is
    // the position in the sheet: 0 create time, 1 file size, 2 file name.
    if (method == getSortMethod()) return;
    Utils::saveValueForKey(PlistValue(method), Utils::kSortMethodKey);
    reloadDataArr();
    reloadTable();
}

int64_t CSettingViewController::getDefaultPhotoSize() const {
    auto& defaults = UserDefaults::standard();
    // A missing key would read as 0, which stands for the original size in the choice list. It is
    // tested first so that an unset size comes out as 1, medium.
    if (!defaults.objectForKey(Utils::kPhotoSizeKey)) return 1;
    return defaults.integerForKey(Utils::kPhotoSizeKey);
}

void CSettingViewController::setDefaultPhotoSize(int64_t size) {
    // With nothing stored the current size already counts as 1, so picking medium then returns
    // here and the key stays absent.
    if (size == getDefaultPhotoSize()) return;
    Utils::saveValueForKey(PlistValue(size), Utils::kPhotoSizeKey);
    reloadDataArr();
    reloadTable();
}

bool CSettingViewController::checkPhotoFormat() const { return UserDefaults::standard().boolForKey(kPhotoFormatKey); }

// The table wires its handlers with the general UIControl type, so this one and its siblings cast
// to the class they expect and ignore a control of any other.
void CSettingViewController::changePhotoFormat(UIControl& sender) {
    auto* control = dynamic_cast<UISwitch*>(&sender);
    if (!control) return;
    Utils::saveValueForKey(PlistValue(control->isOn()), kPhotoFormatKey);
}

bool CSettingViewController::checkSingleMode() const { return Utils::switchValueForKey(Utils::kSingleTransferKey); }

void CSettingViewController::changeSingleTransfer(UIControl& sender) {
    if (auto* control = dynamic_cast<UISwitch*>(&sender)) {
        Utils::setSwitchValueForKey(control->isOn(), Utils::kSingleTransferKey);
    }
}

// Despite its name this reads the implicit TLS setting: true selects the first segment, implicit,
// and false the second, explicit.
bool CSettingViewController::checkPassiveMode() const { return Utils::switchValueForKey(Utils::kImplicitConnKey); }

void CSettingViewController::changeUsePassiveMode(UIControl& sender) {
    auto* control = dynamic_cast<UISegmentedControl*>(&sender);
    if (!control) return;
    // Index 0 is stored as true and any other index as false, the reverse of the step that picks
    // the segment when the cell is built.
    Utils::setSwitchValueForKey(control->selectedSegmentIndex() == 0, Utils::kImplicitConnKey);
    auto row = indexPathOfControl(sender);
    auto table = settingsTableView();
    // Reloading only this row rebuilds its segments from the value just stored. When the control
    // is no longer inside a row of the table, the value is kept and nothing is redrawn.
    if (row && table) table->reloadRowsAtIndexPaths({*row}, UITableViewRowAnimation::Automatic);
}

bool CSettingViewController::checkShowHiddenFile() const { return Utils::switchValueForKey(Utils::kShowHiddenFileKey); }

void CSettingViewController::changeShowHiddenFile(UIControl& sender) {
    if (auto* control = dynamic_cast<UISwitch*>(&sender)) {
        Utils::setSwitchValueForKey(control->isOn(), Utils::kShowHiddenFileKey);
    }
}

// Reads three cases in order: the text NO means off and any other text on; a stored value that
// gives no text also counts as on; with nothing stored the icon is switched on. The query can
// therefore write, though only when the key is absent.
bool CSettingViewController::checkDisplayAppIcon() const {
    auto value = UserDefaults::standard().stringForKey(kDisplayIconKey);
    if (value) return *value != "NO";
    if (UserDefaults::standard().objectForKey(kDisplayIconKey)) return true;
    // Stores the default, so that later calls find a value and end above, and brings the
    // framework's theme in line with it.
    Utils::setSwitchValueForKey(true, kDisplayIconKey);
    if (auto frame = settingFramework()) frame->hiddenTheme(false);
    return true;
}

void CSettingViewController::changeShowDisplayIcon(UIControl& sender) {
    auto* control = dynamic_cast<UISwitch*>(&sender);
    if (!control) return;
    // The theme follows the switch inverted: on means not hidden. Without a framework the choice
    // is still stored below.
    if (auto frame = settingFramework()) frame->hiddenTheme(!control->isOn());
    Utils::setSwitchValueForKey(control->isOn(), kDisplayIconKey);
}

// Climbs from the control's parent through the superviews to the first settings cell, so it works
// however deep the control sits in that cell. Empty when there is no table or no such cell above
// the control.
std::optional<NSIndexPath> CSettingViewController::indexPathOfControl(const UIView& control) const {
    auto table = settingsTableView();
    if (!table) return std::nullopt;
    for (auto view = control.superview(); view; view = view->superview()) {
        if (auto cell = std::dynamic_pointer_cast<CShowHiddenFileCell>(view)) return table->indexPathForCell(*cell);
    }
    return std::nullopt;
}

// ---- table ----

int64_t CSettingViewController::numberOfSectionsInTableView(UITableView&) {
    return static_cast<int64_t>(dataArr_.size());
}

int64_t CSettingViewController::tableViewNumberOfRowsInSection(UITableView&, int64_t section) {
    // The sign is tested before the cast, because a negative section would turn into a huge index.
    // An unknown section has no rows.
    if (section < 0 || section >= static_cast<int64_t>(dataArr_.size())) return 0;
    return static_cast<int64_t>(dataArr_[static_cast<size_t>(section)].size());
}

std::shared_ptr<UIView> CSettingViewController::tableViewViewForHeaderInSection(UITableView& tableView, int64_t) {
    return backgroundView(tableView);
}

std::shared_ptr<UIView> CSettingViewController::tableViewViewForFooterInSection(UITableView& tableView, int64_t) {
    return backgroundView(tableView);
}

// One reusable cell serves the switch, segment and button rows: its controls are hidden and their
// actions dropped, then the branch for the row's key shows and wires what it needs. The sort,
// photo size and key management rows return a cell of their own class instead.
std::shared_ptr<UITableViewCell> CSettingViewController::tableViewCellForRowAtIndexPath(UITableView& tableView,
                                                                                       const NSIndexPath& indexPath) {
    auto cell = std::dynamic_pointer_cast<CShowHiddenFileCell>(
        tableView.dequeueReusableCellWithIdentifier(CShowHiddenFileCell::kReuseIdentifier));
    if (!cell) {
        cell = InterfaceFile::firstObjectOfClass<CShowHiddenFileCell>(CShowHiddenFileCell::kInterfaceFile);
        // Falls back to a cell made in code when the interface file yields none, so the rest can
        // use the cell without a test.
        if (!cell) cell = std::make_shared<CShowHiddenFileCell>();
        // Set once for a new cell, as no branch below changes these two settings or the pad's line
        // image.
        cell->setAccessoryType(UITableViewCellAccessoryType::None);
        cell->setSelectionStyle(UITableViewCellSelectionStyle::None);
        if (!CAppDelegate::isRunningOnIPhoneDevice()) {
            cell->bottomLineImgView()->setImage(UIImage::imageNamed("pad_progress_cell_line"));
        }
    }
    // A reused cell may still show the control of its former row, so all start hidden and each
    // branch reveals its own.
    cell->switchBtn()->setHidden(true);
    cell->segmentBtn()->setHidden(true);
    cell->operateBtn()->setHidden(true);
    cell->operateBgImgView()->setHidden(true);
    // A reused cell drops the actions of the row it showed before.
    cell->switchBtn()->removeTarget(nullptr, UIControlEventAllEvents);
    cell->segmentBtn()->removeTarget(nullptr, UIControlEventAllEvents);
    cell->operateBtn()->removeTarget(nullptr, UIControlEventAllEvents);

    const auto section = static_cast<size_t>(indexPath.section());
    const auto row = static_cast<size_t>(indexPath.row());
    // A path outside the current keys gets the blank cell and not an empty pointer. The signs are
    // tested along with the casts, which would turn a negative number into a huge one.
    if (indexPath.section() < 0 || indexPath.row() < 0 || section >= dataArr_.size() ||
        row >= dataArr_[section].size()) {
        return cell;
    }
    const std::string key = dataArr_[section][row];
    auto me = self();

    auto choiceCell = [](const std::string& titleKey, int64_t value, const std::vector<std::string>& choiceKeys) {
        auto choice = InterfaceFile::firstObjectOfClass<CSettingSortMethodCellTableViewCell>(
            CSettingSortMethodCellTableViewCell::kInterfaceFile);
        if (!choice) choice = std::make_shared<CSettingSortMethodCellTableViewCell>();
        choice->labelTitle()->setText(localized(titleKey));
        // A stored number outside the list leaves the choice label as the new cell came. With
        // three keys, 2 is the last that is shown and 3 fails the test.
        if (value >= 0 && value < static_cast<int64_t>(choiceKeys.size())) {
            choice->labelSetting()->setText(localized(choiceKeys[static_cast<size_t>(value)]));
        }
        return std::static_pointer_cast<UITableViewCell>(choice);
    };
    // Ties a label, the current value and the member that stores it together. The value is set
    // each time, since a reused cell keeps the position of its former row's switch.
    auto showSwitch = [&](const char* labelKey, bool on, void (CSettingViewController::*action)(UIControl&)) {
        cell->optionLabel()->setText(localized(labelKey));
        cell->switchBtn()->setHidden(false);
        cell->switchBtn()->setOn(on);
        cell->switchBtn()->addTarget(me, action, UIControlEventValueChanged);
    };
    // Takes a finished label, where showSwitch takes a key, because a cloud row's key is already
    // its localised title.
    auto showButton = [&](const std::string& label, std::function<void()> action) {
        cell->optionLabel()->setText(label);
        cell->operateBtn()->setHidden(false);
        // The cell keeps this action, so it holds the screen weakly and does nothing once the
        // screen is gone.
        std::weak_ptr<CSettingViewController> weak = me;
        cell->operateBtn()->addAction(
            [weak, action = std::move(action)](UIControl&) {
                if (weak.lock()) action();
            },
            UIControlEventTouchUpInside, me.get());
    };

    if (key == kRowSortMethod) {
        // These keys must stand in the same order as in tableViewDidSelectRowAtIndexPath: the
        // sheet stores a position and this list turns it back into text, so a stored 2 reads as
        // the file name. The same holds for the photo sizes below.
        return choiceCell("Settings_Lable_Default_Sort_Key", getSortMethod(),
                          {"Settings_Lable_Sort_By_Create_Time_Key", "Settings_Lable_Sort_By_File_Size_Key",
                           "Settings_Lable_Sort_By_File_Name_Key"});
    }
    if (key == kRowPhotoSize) {
        return choiceCell("Settings_Lable_Default_Photo_Size_Key", getDefaultPhotoSize(),
                          {"Settings_Lable_Original_Size_Key", "Settings_Lable_Medium_Size_Key",
                           "Settings_Lable_Small_Size_Key"});
    }
    if (key == kRowKeyManagement) {
        auto keys = InterfaceFile::firstObjectOfClass<CSettingKeyManagementCellTableViewCell>(
            CSettingKeyManagementCellTableViewCell::kInterfaceFile);
        if (!keys) keys = std::make_shared<CSettingKeyManagementCellTableViewCell>();
        return keys;
    }
    if (key == kRowPhotoFormat) {
        showSwitch("Settings_Lable_Default_Photo_Format_Key", checkPhotoFormat(), &CSettingViewController::changePhotoFormat);
    } else if (key == kRowSingleConnection) {
        showSwitch("Settings_Lable_IsSingleTransfer_Key", checkSingleMode(), &CSettingViewController::changeSingleTransfer);
    } else if (key == kRowImplicitConn) {
        cell->optionLabel()->setText(localized("Settings_Lable_FTPS_Connection_Key"));
        auto segment = cell->segmentBtn();
        segment->setHidden(false);
        // A reused cell may still have the two segments of an earlier showing; without this the
        // inserts would make four.
        segment->removeAllSegments();
        segment->insertSegmentWithTitleAtIndex(localized("Settings_Lable_Implicit_Over_TLS_Key"), 0);
        segment->insertSegmentWithTitleAtIndex(localized("Settings_Lable_Explicit_Over_TLS_Key"), 1);
        segment->setSelectedSegmentIndex(checkPassiveMode() ? 0 : 1);
        segment->addTarget(me, &CSettingViewController::changeUsePassiveMode, UIControlEventValueChanged);
    } else if (key == kRowShowAppIcon) {
        showSwitch("Settings_Lable_DisplayIcon_Key", checkDisplayAppIcon(), &CSettingViewController::changeShowDisplayIcon);
    } else if (key == kRowLock) {
        // The switch shows the stored lock flag. Turning it on opens the password dialog first, so
        // until that is confirmed the switch is ahead of what is stored.
        showSwitch("Settings_Lable_IsOpenProtection_Key", hasStartupProtection(),
                   &CSettingViewController::changeOpenProtection);
    } else if (key == kRowShowHiddenFiles) {
        showSwitch("Settings_Lable_IsShowHiddenFile_Key", checkShowHiddenFile(),
                   &CSettingViewController::changeShowHiddenFile);
    } else if (key == kRowChangePassword) {
        std::weak_ptr<CSettingViewController> weak = me;
        showButton(localized("Settings_Lable_ChangePassword_Key"), [weak] {
            if (auto screen = weak.lock()) screen->changePassword();
        });
        auto button = cell->operateBtn();
        // A reused button may carry the title and image of the delete or a sign-out row. Both are
        // cleared here, since the picture of this row comes from the separate image view behind
        // the button.
        button->setTitleForState(std::string(), UIControlStateNormal);
        button->setBackgroundImageForState(nullptr, UIControlStateNormal);
        // The delete row may have left the reused button disabled.
        button->setEnabled(true);
        cell->operateBgImgView()->setHidden(false);
        cell->operateBgImgView()->setImage(UIImage::imageNamed("server_password"));
    } else if (key == kRowDeleteAll) {
        std::weak_ptr<CSettingViewController> weak = me;
        showButton(localized("Settings_Lable_DeleteLocalFile_Key"), [weak] {
            if (auto screen = weak.lock()) screen->deleteLocalFileData();
        });
        auto button = cell->operateBtn();
        button->setTitleForState(localized("Toolbar_Button_Delete_Key"), UIControlStateNormal);
        button->setBackgroundImageForState(UIImage::imageNamed("setting_cell_delete_all_files"), UIControlStateNormal);
        // Looks into the documents folder each time the cell is built, so reloading the table
        // after a deletion is enough to turn the button grey.
        const bool enabled = hasDeletableFiles();
        button->setEnabled(enabled);
        button->setTitleColorForState(enabled ? Color::whiteColor() : Color::grayColor(), UIControlStateNormal);
    } else {
        // A cloud service's title.
        for (const auto& service : cloudServices()) {
            // Localises each title again to find the service behind the row. The first match ends
            // the search; when none matches, the cell stays blank.
            if (key != localized(service.titleKey)) continue;
            std::weak_ptr<CSettingViewController> weak = me;
            // Keeps the tag and not the loop's reference, which would dangle once setCloudServices
            // replaces the list. signOutServiceTagged looks the service up afresh at the tap.
            showButton(key, [weak, tag = service.alertTag] {
                if (auto screen = weak.lock()) screen->signOutServiceTagged(tag);
            });
            auto button = cell->operateBtn();
            button->setEnabled(true);
            button->setTitleForState(localized("ToolBar_Button_SignOut_Key"), UIControlStateNormal);
            button->setTitleColorForState(Color::whiteColor(), UIControlStateNormal);
            button->setBackgroundImageForState(UIImage::imageNamed("setting_cell_sing_out"), UIControlStateNormal);
            break;
        }
    }
    return cell;
}

// Offers the choices as an action sheet and calls choose with the position of the one picked,
// counted from 0. Cancel has no handler, so it changes nothing.
void CSettingViewController::presentChoiceSheet(const std::string& titleKey, const std::vector<std::string>& choiceKeys,
                                                std::function<void(int64_t)> choose, bool fromNavigation) {
    auto sheet = UIAlertController::alertControllerWithTitle(localized(titleKey), std::nullopt,
                                                             UIAlertControllerStyle::ActionSheet);
    for (size_t i = 0; i < choiceKeys.size(); ++i) {
        // The callback and the index are copied into each action, because it runs after this
        // method has returned and its locals are gone.
        sheet->addAction(UIAlertAction::actionWithTitle(localized(choiceKeys[i]), UIAlertActionStyle::Default,
                                                        [choose, i](UIAlertAction&) { choose(static_cast<int64_t>(i)); }));
    }
    sheet->addAction(UIAlertAction::actionWithTitle(localized("Alert_Button_Cancel_Key"), UIAlertActionStyle::Cancel));
    // On the pad the sheet is a popover pointing at the table.
    auto popover = sheet->popoverPresentationController();
    auto table = settingsTableView();
    if (popover && table) {
        popover->setSourceView(table);
        popover->setSourceRect(table->bounds());
    }
    // The screen itself presents unless the caller asks for the navigation controller and there is
    // one.
    std::shared_ptr<UIViewController> presenter = self();
    if (fromNavigation) {
        if (auto navigation = navigationController()) presenter = navigation;
    }
    presenter->presentViewController(sheet, true);
}

// Handles the rows that react to a tap on their text; the switch, segment, delete and sign-out
// rows act through their controls alone and fall through here.
void CSettingViewController::tableViewDidSelectRowAtIndexPath(UITableView& tableView, const NSIndexPath& indexPath) {
    const auto section = static_cast<size_t>(indexPath.section());
    const auto row = static_cast<size_t>(indexPath.row());
    if (indexPath.section() < 0 || indexPath.row() < 0 || section >= dataArr_.size() ||
        row >= dataArr_[section].size()) {
        return;
    }
    const std::string key = dataArr_[section][row];
    std::weak_ptr<CSettingViewController> weak = self();
    if (key == kRowSortMethod) {
        tableView.deselectRowAtIndexPath(indexPath, true);
        // The order of the keys gives the stored numbers their meaning, so a new choice belongs at
        // the end, here and in the cell code alike.
        presentChoiceSheet("Settings_Lable_Default_Sort_Key",
                           {"Settings_Lable_Sort_By_Create_Time_Key", "Settings_Lable_Sort_By_File_Size_Key",
                            "Settings_Lable_Sort_By_File_Name_Key"},
                           [weak](int64_t choice) {
                               if (auto screen = weak.lock()) screen->setSortMethod(choice);
                           },
                           false);
    } else if (key == kRowPhotoSize) {
        tableView.deselectRowAtIndexPath(indexPath, true);
        presentChoiceSheet("Settings_Lable_Default_Photo_Size_Key",
                           {"Settings_Lable_Original_Size_Key", "Settings_Lable_Medium_Size_Key",
                            "Settings_Lable_Small_Size_Key"},
                           [weak](int64_t choice) {
                               if (auto screen = weak.lock()) screen->setDefaultPhotoSize(choice);
                           },
                           true);
    } else if (key == kRowKeyManagement) {
        // The key screen is pushed, which takes a navigation controller; without one the tap has
        // no effect.
        if (auto navigation = navigationController()) {
            navigation->pushViewController(CKeyManagementViewController::initViewController(), true);
        }
    } else if (key == kRowChangePassword) {
        // The row's text leads where its picture button does: the button is
        // only a small key picture at the row's end.
        tableView.deselectRowAtIndexPath(indexPath, true);
        changePassword();
    }
}

// ---- delete all local files ----

bool CSettingViewController::isProtectedFileOnLocalFilesIsDirIsInRoot(const std::string& name, bool isDir,
                                                                      bool isInRoot) {
    // One rule serves both the state of the delete button and the deletion itself, since both go
    // through topLevelEntries. A change here moves the two together.
    return ProtectedLocalNames::isProtectedFileOnLocalFilesIsDirIsInRoot(name, isDir, isInRoot, {".KeyFiles"});
}

namespace {

struct TopLevelEntry {
    std::string path;
    bool deletable = false;
};

// The entries at the top of Documents with whether each may be deleted. An
// entry exists when the name itself is there (a link counts, whatever it
// points to); it counts as a folder when it is one or leads to one.
std::vector<TopLevelEntry> topLevelEntries() {
    std::vector<TopLevelEntry> entries;
    const std::string documents = Container::documentsPath();
    auto names = FileManager::contentsOfDirectory(documents);
    // A folder that cannot be listed gives no entries, so nothing counts as deletable and the
    // delete button is disabled.
    if (!names) return entries;
    for (const auto& name : *names) {
        const std::string path = documents + "/" + name;
        std::error_code error;
        // The form with an error code reports a failed lookup without throwing, so an entry that
        // vanished after the listing is skipped and the others still count.
        if (!std::filesystem::exists(std::filesystem::symlink_status(path, error))) continue;
        const bool isDir = FileManager::isDirectory(path);
        // The last argument is true because these names come straight from the top of Documents.
        entries.push_back({path, !CSettingViewController::isProtectedFileOnLocalFilesIsDirIsInRoot(name, isDir, true)});
    }
    return entries;
}

}  // namespace

// Reads the folder anew at each call and keeps no result, so the answer follows files that come
// and go between two calls.
bool CSettingViewController::hasDeletableFiles() const {
    for (const auto& entry : topLevelEntries()) {
        if (entry.deletable) return true;
    }
    return false;
}

void CSettingViewController::deleteLocalFileData() {
    // Asked again although the button is disabled when nothing can be deleted: the files may have
    // gone since the cell was built.
    if (!hasDeletableFiles()) return;
    auto alert = std::make_shared<UIAlertView>(localized("Alert_Title_Info_Key"),
                                               localized("Alert_Message_DeleteAllLocalFile_Key"),
                                               std::static_pointer_cast<UIAlertViewDelegate>(self()),
                                               localized("Alert_Button_No_Key"),
                                               std::vector<std::string>{localized("Alert_Button_Yes_Key")});
    // The tag is how the shared alert handler tells this question from a sign-out. Yes comes after
    // the cancel button No and so arrives there as index 1.
    alert->setTag(kTagDeleteAll);
    CAlertViewManager::sharedInstance()->registration(alert);
}

void CSettingViewController::deleteAllConfirmed() {
    // Everything to delete is chosen before the first removal.
    std::vector<std::string> doomed;
    // The entries are read again after the confirmation, so files that arrived while the alert was
    // open are deleted too.
    for (const auto& entry : topLevelEntries()) {
        if (entry.deletable) doomed.push_back(entry.path);
    }
    for (const auto& path : doomed) {
        std::error_code error;
        // A failed removal is logged and the loop goes on, so one stubborn entry does not keep the
        // rest.
        if (!FileManager::removeItem(path, &error)) {
            UILog::warn("settings: could not remove " + path + ": " + error.message());
        }
    }
    // Posted once after the last attempt, whether or not each removal worked, so a listener should
    // look at the folder and not assume that it is empty.
    NotificationCenter::defaultCenter().postNotificationName(kDeleteAllNotification);
}

// ---- cloud sign-outs ----

void CSettingViewController::signoutDropbox() { signOutServiceTagged(kTagSignOutDropbox); }
void CSettingViewController::signoutBox() { signOutServiceTagged(kTagSignOutBox); }
void CSettingViewController::signoutGoogleDrive() { signOutServiceTagged(kTagSignOutGoogleDrive); }
void CSettingViewController::signoutSkyDrive() { signOutServiceTagged(kTagSignOutSkyDrive); }

// Starts the sign-out for the first service with this tag, so the tags must differ between
// services. A tag that none has is ignored.
void CSettingViewController::signOutServiceTagged(int64_t alertTag) {
    for (const auto& service : cloudServices()) {
        if (service.alertTag != alertTag) continue;
        // The copy stays valid for the whole call even if the shared list is replaced meanwhile.
        auto chosen = service;
        signOutService(chosen);
        return;
    }
}

void CSettingViewController::signOutService(const CloudService& service) {
    // A running transfer stops the sign-out before any question is asked. This alert has neither a
    // delegate nor a tag of its own, so closing it starts nothing.
    if (service.hasTransferTask && service.hasTransferTask()) {
        auto alert = std::make_shared<UIAlertView>(localized("Alert_Title_Info_Key"),
                                                   localized("Alert_Msg_Stop_Logout_When_Transfering_Key"),
                                                   std::weak_ptr<UIAlertViewDelegate>(), localized("Alert_Button_OK_Key"));
        CAlertViewManager::sharedInstance()->registration(alert);
        return;
    }
    // The title is shared by all services and only the message is the service's own. Nothing is
    // signed out yet: the answer comes back through alertViewClickedButtonAtIndex.
    auto alert = std::make_shared<UIAlertView>(localized("Alert_Title_DropBox_Logout"), localized(service.logoutMessageKey),
                                               std::static_pointer_cast<UIAlertViewDelegate>(self()),
                                               localized("Alert_Button_Cancel_Key"),
                                               std::vector<std::string>{localized("Alert_Button_OK_Key")});
    // Carries the service across the wait for an answer, as the handler finds it again by this
    // tag.
    alert->setTag(service.alertTag);
    CAlertViewManager::sharedInstance()->registration(alert);
}

// Runs once the service reports that it has signed out. It clears up what still points to the
// service, on a phone the remembered browser and on a pad an open one, and rebuilds the rows
// before or after that step as the service asks.
void CSettingViewController::finishSignOut(const CloudService& service) {
    if (!service.rowsAfterScreenChecks) reloadDataArr();
    if (CAppDelegate::isRunningOnIPhoneDevice()) {
        auto& recent = CMostRecentTouch::sharedRecent();
        // Clears the remembered place only when it is of this service, so the last visit to
        // another one survives.
        if (recent.matchedType(service.recentType)) recent.cleanupMostRecent();
    } else if (auto frame = settingFramework()) {
        std::weak_ptr<CSettingViewController> weak = self();
        auto home = [weak] {
            if (auto screen = weak.lock()) screen->backToHome();
        };
        // The bottom controller is tested first, and the main one only when the bottom does not
        // show the service, so at most one return home is scheduled.
        if (showsBrowserOf(frame->rootBottomViewController(), service.recentType)) {
            frame->rootViewDissmisPresentedViewControllerAndReserveDetailView(false);
            // The way home starts half a second after the dismissal was asked for and not in the
            // same pass.
            RunLoop::main().performAfterDelay(self(), 0.5, home);
        } else if (showsBrowserOf(frame->rootViewController(), service.recentType)) {
            RunLoop::main().performAfterDelay(self(), 0.5, home);
        }
    }
    if (service.rowsAfterScreenChecks) reloadDataArr();
    // Comes after either rebuild, so the table reads the new keys, in which the service's row is
    // gone once isSignedIn answers false.
    reloadTable();
}

// Runs after a delay, so it asks for the framework again and accepts that it, the root or a
// navigation controller may be missing.
void CSettingViewController::backToHome() {
    auto frame = settingFramework();
    if (!frame) return;
    auto root = frame->rootViewController();
    // A root that is itself a navigation controller is popped directly; otherwise the one that
    // contains the root is used.
    if (auto navigation = std::dynamic_pointer_cast<CNavigationController>(root)) {
        navigation->popToRootViewControllerAnimated(true);
    } else if (root) {
        if (auto navigation = root->navigationController()) navigation->popToRootViewControllerAnimated(true);
    }
}

// ---- alerts ----

void CSettingViewController::alertViewClickedButtonAtIndex(UIAlertView& alert, int64_t index) {
    const int64_t tag = alert.tag();
    // The delete tag is tested before the services' tags, so no service may use the same number.
    if (tag == kTagDeleteAll) {
        if (index == 1) deleteAllConfirmed();
        // Needed after Yes and No alike: the cell is rebuilt and its button enabled or greyed by
        // what the folder holds now.
        reloadTable();
        return;
    }
    for (const auto& service : cloudServices()) {
        if (service.alertTag != tag) continue;
        // Index 1 is the OK button; anything else counts as a refusal and merely redraws the
        // table.
        if (index != 1) {
            reloadTable();
            return;
        }
        std::weak_ptr<CSettingViewController> weak = self();
        // The service may call back long after this loop has ended, so the callback owns a copy
        // and not a reference into the list.
        auto chosen = service;
        service.signOut([weak, chosen] {
            // If the screen has gone by then, the service is signed out all the same and only the
            // clearing up here is skipped.
            if (auto screen = weak.lock()) screen->finishSignOut(chosen);
        });
        return;
    }
}

// ---- passcode lock ----

bool CSettingViewController::hasStartupProtection() const {
    // A missing flag is stored as NO and saved at once, so the first query writes and later ones
    // only read. Nothing but the exact text YES counts as locked.
    auto flag = CUnlockScreenViewController::lockFlagText();
    if (!flag) {
        CUnlockScreenViewController::storeLockFlag("NO");
        UserDefaults::standard().synchronize();
        return false;
    }
    return *flag == "YES";
}

void CSettingViewController::changeOpenProtection(UIControl& sender) {
    auto* control = dynamic_cast<UISwitch*>(&sender);
    if (!control) return;
    if (control->isOn()) {
        // Nothing is stored yet. The dialog does that when two equal entries are confirmed, and
        // its Cancel puts the switch back.
        inputPassword();
    } else {
        // Turning the lock off takes effect at once, with no dialog; the missing value tells
        // setPassword that there is no password any more.
        setPassword(std::nullopt);
    }
}

void CSettingViewController::changePassword() { inputPassword(); }

// Asks for a new password twice in one dialog and passes it to setPassword only when both entries
// agree. The lock switch and the change-password row both come here.
void CSettingViewController::inputPassword() {
    auto dialog = UIAlertController::alertControllerWithTitle(localized("Alert_Lable_CreatePassword_Key"), std::string(),
                                                              UIAlertControllerStyle::Alert);
    // The order matters: the Set action reads the first field as the password and the last as its
    // confirmation.
    for (const char* placeholder : {"Alert_Lable_NewPassword_Key", "Alert_Lable_ConformPassword_Key"}) {
        const std::string text = localized(placeholder);
        dialog->addTextFieldWithConfigurationHandler([text](UITextField& field) {
            field.setSecureTextEntry(true);
            field.setKeyboardType(UIKeyboardType::Default);
            field.setPlaceholder(text);
        });
    }
    std::weak_ptr<CSettingViewController> weak = self();
    dialog->addAction(UIAlertAction::actionWithTitle(localized("Alert_Button_Cancel_Key"), UIAlertActionStyle::Cancel,
                                                     [weak](UIAlertAction&) {
                                                         if (auto screen = weak.lock()) {
                                                             // Rebuilds the rows from the stored flag, which
                                                             // returns a switch that was turned on to off when no
                                                             // password was set.
                                                             screen->reloadDataArr();
                                                             screen->reloadTable();
                                                         }
                                                     }));
    // The dialog owns its actions, so an action holding it strongly would keep both alive for
    // good.
    std::weak_ptr<UIAlertController> weakDialog = dialog;
    dialog->addAction(UIAlertAction::actionWithTitle(
        localized("Alert_Button_Set_Key"), UIAlertActionStyle::Default, [weak, weakDialog](UIAlertAction&) {
            auto screen = weak.lock();
            auto shown = weakDialog.lock();
            if (!screen || !shown) return;
            const auto& fields = shown->textFields();
            // Without fields both texts are empty, and the test below treats that like a mismatch.
            const std::string first = fields.empty() ? std::string() : fields.front()->text();
            const std::string last = fields.empty() ? std::string() : fields.back()->text();
            // Entering abc twice stores it; abc with abd, or two empty fields, leads to the error
            // dialog.
            if (first.empty() || first != last) {
                screen->passwordNotMatch();
            } else {
                screen->setPassword(first);
            }
        }));
    presentViewController(dialog, true);
}

void CSettingViewController::passwordNotMatch() {
    auto dialog = UIAlertController::alertControllerWithTitle(std::string(), localized("Alert_Lable_PasswordError_Key"),
                                                              UIAlertControllerStyle::Alert);
    dialog->addAction(UIAlertAction::actionWithTitle(localized("Alert_Button_Cancel_Key"), UIAlertActionStyle::Cancel));
    std::weak_ptr<CSettingViewController> weak = self();
    dialog->addAction(UIAlertAction::actionWithTitle(localized("Alert_Button_OK_Key"), UIAlertActionStyle::Default,
                                                     [weak](UIAlertAction&) {
                                                         // Opens a fresh entry dialog, so the user can go
                                                         // round until the entries agree or Cancel is chosen.
                                                         if (auto screen = weak.lock()) screen->inputPassword();
                                                     }));
    presentViewController(dialog, true);
}

// Stores the password, or its absence when no value is given, and rebuilds the rows, because the
// change-password row depends on the lock.
void CSettingViewController::setPassword(const std::optional<std::string>& password) {
    // A failure is only logged. The rows are rebuilt either way from the stored flag, so the
    // switch shows what was kept and not what was asked for.
    if (!CUnlockScreenViewController::setPassword(password)) UILog::warn("settings: the passcode could not be stored");
    reloadDataArr();
    reloadTable();
}
