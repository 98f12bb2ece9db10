/*
 * Lists the private key files of the SFTP key folder and lets the user delete them, import them
 * from iCloud or export them there. loadKeyFiles turns the folder into records, the rows mark
 * those records, and the delete and export buttons act on the marked ones through actOnSelection,
 * which asks before it acts. Import works on one file picked from a sheet instead. The folder on
 * disk is the source of truth: after a delete or a successful import the list is read again, which
 * also drops the marks.
 */
#include "shell/CKeyManagementViewController.h"

#include "core/CFileObject.h"
#include "platform/services/Bundle.h"
#include "platform/services/Container.h"
#include "platform/services/Device.h"
#include "platform/services/FileManager.h"
#include "platform/services/TextUtils.h"
#include "platform/services/UbiquityContainer.h"
#include "platform/ui/InterfaceFile.h"
#include "platform/ui/UIAlertController.h"
#include "platform/ui/UIAlertView.h"
#include "platform/ui/UIBarButtonItem.h"
#include "platform/ui/UILabel.h"
#include "platform/ui/UIToolbar.h"
#include "shell/CKeyManagementCellTableViewCell.h"
#include "transfer/CSFTPHost.h"

using namespace platform;

namespace {
constexpr const char* kKeyManagementInterfaceFile = "CKeyManagementViewController";
// The same bit the row's button flips, so a tap in a row is what selectedKeyFiles finds.
constexpr uint64_t kMark = CKeyManagementCellTableViewCell::kMarkFlag;

std::string keyManagementLocalized(const std::string& key) { return Bundle::mainBundle().localizedString(key, "InfoPlist"); }
}  // namespace

// Needs the screen to be owned by a shared_ptr already, as initViewController arranges; it cannot
// be used from a constructor.
std::shared_ptr<CKeyManagementViewController> CKeyManagementViewController::self() {
    return std::static_pointer_cast<CKeyManagementViewController>(shared_from_this());
}

// Only names the interface file. The view itself is built when loadView runs, so the outlets are
// not filled in yet on return.
std::shared_ptr<CKeyManagementViewController> CKeyManagementViewController::initViewController() {
    registerInterfaceFile();
    auto screen = std::make_shared<CKeyManagementViewController>();
    screen->setNibName(std::string(kKeyManagementInterfaceFile));
    return screen;
}

void CKeyManagementViewController::registerInterfaceFile() {
    CKeyManagementCellTableViewCell::registerInterfaceFile();
    // The row registers itself on its own, before this guard; the guard keeps the screen's builder
    // from being registered a second time.
    if (InterfaceFile::isRegistered(kKeyManagementInterfaceFile)) return;
    InterfaceFile::registerBuilder(kKeyManagementInterfaceFile, [](InterfaceFileContents& contents, const InterfaceFileOwner& owner) {
        auto& device = Device::currentDevice();
        auto root = std::make_shared<UIView>(Rect(0, 0, device.screenWidth(), device.screenHeight()));
        root->setAutoresizingMask(UIViewAutoresizingFlexibleWidth | UIViewAutoresizingFlexibleHeight);
        // The table leaves 44 points at the bottom for the toolbar: on a screen 480 high it is 436
        // high and the toolbar starts at 436.
        auto table = std::make_shared<UITableView>(Rect(0, 0, root->bounds().width(), root->bounds().height() - 44),
                                                   UITableViewStyle::Plain);
        table->setAutoresizingMask(UIViewAutoresizingFlexibleWidth | UIViewAutoresizingFlexibleHeight);
        auto noKeys = std::make_shared<UILabel>(Rect(20, 100, root->bounds().width() - 40, 30));
        auto toolbar = std::make_shared<UIToolbar>(Rect(0, root->bounds().height() - 44, root->bounds().width(), 44));
        root->addSubview(table);
        root->addSubview(noKeys);
        root->addSubview(toolbar);
        contents.addObject(root);
        auto* screen = owner.as<CKeyManagementViewController>();
        // For an owner of another type the views are still delivered, but no outlets, buttons or
        // data source are connected.
        if (!screen) return;
        auto shared = screen->self();
        // The screen keeps these items in buttons_, so handlers holding it strongly would form a
        // cycle and the screen would never be freed.
        std::weak_ptr<CKeyManagementViewController> weak = shared;
        auto item = [weak](const char* titleKey, void (CKeyManagementViewController::*method)()) {
            return UIBarButtonItem::itemWithTitle(keyManagementLocalized(titleKey), UIBarButtonItemStyle::Bordered,
                                                  [weak, method](UIBarButtonItem&) {
                                                      if (auto s = weak.lock()) ((*s).*method)();
                                                  });
        };
        auto remove = item("Key_Management_Delete_Key", &CKeyManagementViewController::deleteButtonTouched);
        auto import = item("Key_Management_Import_Key", &CKeyManagementViewController::importButtonTouched);
        auto exportItem = item("Key_Management_Export_Key", &CKeyManagementViewController::exportButtonTouched);
        toolbar->setItems({remove, import, exportItem});
        screen->setView(root);
        screen->tableView_ = table;
        screen->lblNoKeys_ = noKeys;
        screen->btnImport_ = import;
        screen->buttons_ = {remove, import, exportItem};
        noKeys->setText(keyManagementLocalized("No Keys"));
        table->setDataSource(std::static_pointer_cast<UITableViewDataSource>(shared));
        table->setDelegate(std::static_pointer_cast<UITableViewDelegate>(shared));
    });
}

std::string CKeyManagementViewController::keyFolder() {
    const std::string folder = CSFTPHost::defaultKeyFileDirectory();
    // Private keys: only the owner may look into the folder.
    FileManager::setPermissions(folder, 0700);
    return folder;
}

// Gives the path only, or nothing when there is no container. The folder need not exist yet;
// exportKeys creates it.
std::optional<std::string> CKeyManagementViewController::iCloudKeyFolder() {
    auto container =
        UbiquityContainer::URLForUbiquityContainerIdentifier(Container::iCloudContainerIdentifierSetting().value_or(""));
    if (!container) return std::nullopt;
    return *container + "/Documents/keys";
}

// Guards the joining of a name to a folder path: "../id_rsa" fails on the slash and ".." by
// itself, while a hidden name such as ".key" passes. A NUL is refused because a C path would end
// there and mean a different file than the name that was checked.
bool CKeyManagementViewController::isPlainFileName(const std::string& name) {
    return !name.empty() && name != "." && name != ".." && name.find('/') == std::string::npos &&
           name.find('\0') == std::string::npos;
}

void CKeyManagementViewController::loadView() {
    // The builder has to be known before the base class loads the view by its interface file name.
    registerInterfaceFile();
    UIViewController::loadView();
}

void CKeyManagementViewController::viewDidLoad() {
    UIViewController::viewDidLoad();
    if (auto table = tableView()) {
        table->registerCellFactory(CKeyManagementCellTableViewCell::kReuseIdentifier, [] {
            return std::static_pointer_cast<UITableViewCell>(CKeyManagementCellTableViewCell::loadFromInterfaceFile());
        });
        // An empty footer keeps the table from drawing separator lines below the last key.
        table->setTableFooterView(std::make_shared<UIView>());
    }
    // Runs after the cell factory is registered, since it reloads the table and the reload asks
    // for rows.
    loadKeyFiles();
    setTitle(keyManagementLocalized("Key Management"));
}

// Rebuilds the list from scratch with new records, so marks set before the call are lost. A folder
// that cannot be read gives an empty list and shows the "No Keys" label.
void CKeyManagementViewController::loadKeyFiles() {
    keyFiles_.clear();
    const std::string folder = keyFolder();
    for (const auto& name : FileManager::contentsOfDirectory(folder, true).value_or(std::vector<std::string>{})) {
        auto attributes = FileManager::attributesOfItem(TextUtils::pathByAppendingComponent(folder, name));
        // Entries whose attributes cannot be read, and subfolders, do not become rows.
        if (!attributes || attributes->type == FileType::directory) continue;
        auto record = std::make_shared<CFileObject>();
        record->setStringFileName(name);
        // The record's path is the folder alone; deleteKeys and exportKeys join the name to it
        // themselves.
        record->setStringFilePath(folder);
        record->addFileFlag(CFileObject::kFlagFile);
        keyFiles_.push_back(record);
    }
    if (auto table = tableView()) table->reloadData();
    if (auto label = lblNoKeys()) label->setHidden(!keyFiles_.empty());
}

std::vector<std::shared_ptr<CFileObject>> CKeyManagementViewController::selectedKeyFiles() const {
    std::vector<std::shared_ptr<CFileObject>> marked;
    for (const auto& record : keyFiles_) {
        if (record->checkFileFlag(kMark)) marked.push_back(record);
    }
    return marked;
}

void CKeyManagementViewController::showMessage(const std::string& messageKey) {
    auto alert = std::make_shared<UIAlertView>(keyManagementLocalized("Alert_Title_Info_Key"), keyManagementLocalized(messageKey),
                                               std::weak_ptr<UIAlertViewDelegate>(), keyManagementLocalized("Alert_Button_OK_Key"));
    alert->show();
}

// onOK runs only from the OK button. Cancel has no handler, so dismissing the dialog that way
// changes nothing.
void CKeyManagementViewController::confirm(const std::string& messageKey, std::function<void()> onOK) {
    auto dialog = UIAlertController::alertControllerWithTitle(keyManagementLocalized("Alert_Title_Info_Key"), keyManagementLocalized(messageKey),
                                                              UIAlertControllerStyle::Alert);
    dialog->addAction(UIAlertAction::actionWithTitle(keyManagementLocalized("Alert_Button_Cancel_Key"), UIAlertActionStyle::Cancel));
    dialog->addAction(UIAlertAction::actionWithTitle(keyManagementLocalized("Alert_Button_OK_Key"), UIAlertActionStyle::Default,
                                                     [onOK = std::move(onOK)](UIAlertAction&) { onOK(); }));
    presentViewController(dialog, true, {});
}

void CKeyManagementViewController::actOnSelection(const std::string& noneKey, const std::string& confirmKey,
                                                  KeysAction action) {
    // The marked records are collected before the question is put and captured by the handler, so
    // the action gets the keys the user was asked about. The shared pointers keep those records
    // alive even if the list is rebuilt in between.
    auto keys = selectedKeyFiles();
    if (keys.empty()) {
        showMessage(noneKey);
        return;
    }
    std::weak_ptr<CKeyManagementViewController> weak = self();
    confirm(confirmKey, [weak, keys, action] {
        // If the screen has gone by the time of the answer, the action is dropped.
        if (auto s = weak.lock()) ((*s).*action)(keys);
    });
}

void CKeyManagementViewController::deleteButtonTouched() {
    actOnSelection("Select Key Files to Delete", "Delete Selected Key Files", &CKeyManagementViewController::deleteKeys);
}

void CKeyManagementViewController::deleteKeys(const std::vector<std::shared_ptr<CFileObject>>& keys) {
    for (const auto& record : keys) {
        const std::string name = record->stringFileName().value_or("");
        // Checked again before removal, so the joined path cannot name the folder itself, its
        // parent or something deeper.
        if (!isPlainFileName(name)) continue;
        FileManager::removeItem(TextUtils::pathByAppendingComponent(record->stringFilePath().value_or(""), name));
    }
    // Reading the folder again shows what is really left: a file that could not be removed returns
    // to the list, unmarked.
    loadKeyFiles();
}

void CKeyManagementViewController::importButtonTouched() {
    std::vector<std::string> names;
    if (auto folder = iCloudKeyFolder()) {
        // Items in iCloud may not be on the device yet, so their download is asked for before the
        // folder is listed.
        UbiquityContainer::startDownloadingUbiquitousItemAtURL(*folder);
        names = FileManager::contentsOfDirectory(*folder, false).value_or(std::vector<std::string>{});
    }
    // No iCloud container, an unreadable folder and an empty one all end here with the same
    // message.
    if (names.empty()) {
        showMessage("No Key to Import");
        return;
    }
    const std::string folder = *iCloudKeyFolder();
    auto sheet = UIAlertController::alertControllerWithTitle(keyManagementLocalized("Import Key File"), std::string(),
                                                             UIAlertControllerStyle::ActionSheet);
    std::weak_ptr<CKeyManagementViewController> weak = self();
    for (const auto& name : names) {
        const std::string source = TextUtils::pathByAppendingComponent(folder, name);
        // Each action captures its own copies of path and name, because it runs after this loop
        // and its variables are gone.
        sheet->addAction(UIAlertAction::actionWithTitle(name, UIAlertActionStyle::Default,
                                                        [weak, source, name](UIAlertAction&) {
                                                            if (auto s = weak.lock()) s->importKeyName(source, name);
                                                        }));
    }
    sheet->addAction(
        UIAlertAction::actionWithTitle(keyManagementLocalized("Alert_Button_Cancel_Key"), UIAlertActionStyle::Destructive));
    // On the iPad an action sheet is shown as a popover and needs an anchor. The arrow points down
    // because the import button sits in the bottom toolbar.
    if (auto popover = sheet->popoverPresentationController()) {
        popover->setBarButtonItem(btnImport());
        popover->setPermittedArrowDirections(UIPopoverArrowDirectionDown);
    }
    presentViewController(sheet, true, {});
}

void CKeyManagementViewController::importKeyName(const std::string& sourcePath, const std::string& name) {
    bool ok = false;
    // Only a plain name lands inside the key folder, and only a regular file
    // is taken (a link could point anywhere).
    auto attributes = FileManager::attributesOfItem(sourcePath);
    if (isPlainFileName(name) && attributes && attributes->type == FileType::regular) {
        const std::string target = TextUtils::pathByAppendingComponent(keyFolder(), name);
        ok = FileManager::copyItem(sourcePath, target);
        // Narrows the copy to reading and writing by the owner, whatever mode the source file had.
        if (ok) FileManager::setPermissions(target, 0600);
    }
    if (ok) {
        showMessage("The Key File is Imported");
        // Needed for the new key to appear; a failed import leaves the list and its marks as they
        // were.
        loadKeyFiles();
    } else {
        showMessage("Failed to Import The Key File");
    }
}

void CKeyManagementViewController::exportButtonTouched() {
    actOnSelection("Select Key Files to Export", "Export Selected Key Files", &CKeyManagementViewController::exportKeys);
}

void CKeyManagementViewController::exportKeys(const std::vector<std::shared_ptr<CFileObject>>& keys) {
    auto folder = iCloudKeyFolder();
    if (folder) FileManager::createDirectory(*folder, true);
    bool allCopied = true;
    for (const auto& record : keys) {
        const std::string name = record->stringFileName().value_or("");
        // The order of the tests matters: folder is checked first, so *folder is not read when
        // there is no container. In that case each key counts as failed.
        bool ok = folder && isPlainFileName(name) &&
                  FileManager::copyItem(TextUtils::pathByAppendingComponent(record->stringFilePath().value_or(""), name),
                                        TextUtils::pathByAppendingComponent(*folder, name));
        // One failure does not stop the rest. With three keys of which the second fails, the first
        // and third are still copied, and the failure message is shown once at the end.
        allCopied = allCopied && ok;
        // Cleared whether or not the copy worked. The rows take their selected state from the
        // record, so the reload below is what makes the change visible.
        record->removeFileFlag(kMark);
    }
    showMessage(allCopied ? "The Key Files are Exported" : "Key_Management_Export_Failed_Key");
    if (auto table = tableView()) table->reloadData();
}

int64_t CKeyManagementViewController::tableViewNumberOfRowsInSection(UITableView&, int64_t) {
    return static_cast<int64_t>(keyFiles_.size());
}

std::shared_ptr<UITableViewCell> CKeyManagementViewController::tableViewCellForRowAtIndexPath(
    UITableView& tableView, const NSIndexPath& indexPath) {
    auto cell = std::dynamic_pointer_cast<CKeyManagementCellTableViewCell>(
        tableView.dequeueReusableCellWithIdentifierForIndexPath(CKeyManagementCellTableViewCell::kReuseIdentifier,
                                                                indexPath));
    // Covers a dequeue that yields nothing or a cell of another class, so the code below has a key
    // row to fill.
    if (!cell) cell = CKeyManagementCellTableViewCell::loadFromInterfaceFile();
    const auto row = static_cast<size_t>(indexPath.row());
    // An index past the end leaves the cell unfilled instead of reading outside the list; a
    // negative row becomes a huge size_t and fails the same test.
    if (row < keyFiles_.size()) cell->setCell(keyFiles_[row]);
    return cell;
}
