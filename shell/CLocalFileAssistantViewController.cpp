/*
 * Lists a local folder so the user can pick either a target folder for a move or a private key
 * file, depending on the assistant type. Each folder tapped pushes another screen of the same
 * class with the same type and delegates, so a choice made at any depth reaches the same receiver.
 * A listing fills the file array at once and redraws the table shortly after. A key that needs
 * converting goes through a chain of alerts, which find their file again by the tapped-last flag
 * on its record. The type and folder must be set before the view loads.
 */
#include "shell/CLocalFileAssistantViewController.h"

#include "shell/CKeyManualViewController.h"

#include "core/CFileObject.h"
#include "core/ProtectedLocalNames.h"
#include "platform/services/Bundle.h"
#include "platform/services/Container.h"
#include "platform/services/Device.h"
#include "platform/services/FileManager.h"
#include "platform/services/RunLoop.h"
#include "platform/services/UserDefaults.h"
#include "platform/ui/InterfaceFile.h"
#include "platform/ui/TableScreenLayout.h"
#include "platform/ui/UIBarButtonItem.h"
#include "platform/ui/UILog.h"
#include "platform/ui/UINavigationBar.h"
#include "platform/ui/UINavigationController.h"
#include "platform/ui/UINavigationItem.h"
#include "platform/ui/UITextField.h"
#include "platform/ui/UIViewAnimation.h"
#include "shell/CAlertViewManager.h"
#include "shell/CAppDelegate.h"
#include "shell/CAssistantFileCell.h"
#include "shell/CAssistantFileSelectCell.h"
#include "shell/CAssistantFileSelectEmptyCell.h"
#include "shell/CCustomButtons.h"
#include "shell/CFrameworkViewController.h"
#include "shell/CNavigationController.h"
#include "shell/CToolBarControl.h"
#include "shell/CToolBarItemConfig.h"
#include "transfer/CSFTPHost.h"

using namespace platform;

namespace {

bool localFileAssistantIsPhone() { return Device::currentDevice().userInterfaceIdiom() != DeviceIdiom::Pad; }

std::string localFileAssistantLocalized(const std::string& key) { return Bundle::mainBundle().localizedString(key, "InfoPlist"); }

// Adds a slash only where the folder lacks one: "/a" and "/a/" joined with "b" both give "/a/b".
std::string joinPath(const std::string& folder, const std::string& name) {
    if (!folder.empty() && folder.back() == '/') return folder + name;
    return folder + "/" + name;
}

// The path without its extension, plus "pem".
std::string pemTargetFor(const std::string& path) {
    const auto slash = path.rfind('/');
    const auto dot = path.rfind('.');
    // A dot counts only when it lies at least two places after the last slash, so a dot in a
    // folder name or at the start of a hidden file's name is not taken for an extension.
    // "/k/id.ppk" gives "/k/id.pem", "/k.d/id" gives "/k.d/id.pem" and "/k/.id" gives
    // "/k/.id.pem".
    const bool hasExtension = dot != std::string::npos && (slash == std::string::npos || dot > slash + 1);
    return (hasExtension ? path.substr(0, dot) : path) + ".pem";
}

// The height of 9 matches the header and footer heights returned below. Each call makes a new
// view, because a view can have only one superview and the header and footer are on screen
// together.
std::shared_ptr<UIView> clearSpacer() {
    auto view = std::make_shared<UIView>(Rect(0, 0, 320, 9));
    view->setBackgroundColor(Color::clearColor());
    return view;
}

}  // namespace

CLocalFileAssistantViewController::CLocalFileAssistantViewController() { setNibName(std::string(kInterfaceFile)); }

CLocalFileAssistantViewController::~CLocalFileAssistantViewController() = default;

// Needs a shared_ptr that already owns the screen, so it cannot be used from the constructor.
std::shared_ptr<CLocalFileAssistantViewController> CLocalFileAssistantViewController::self() {
    return std::static_pointer_cast<CLocalFileAssistantViewController>(shared_from_this());
}

// The caller sets the type, delegates and folder on the result before its view loads, since
// viewDidLoad chooses the bar buttons by type and starts the first listing.
std::shared_ptr<CLocalFileAssistantViewController> CLocalFileAssistantViewController::initViewController() {
    registerInterfaceFile();
    auto screen = std::make_shared<CLocalFileAssistantViewController>();
    screen->assistantType_ = 0;
    return screen;
}

void CLocalFileAssistantViewController::registerInterfaceFile() {
    CAssistantFileCell::registerInterfaceFiles();
    // Reached from both initViewController and loadView, so the builder is registered only the
    // first time.
    if (InterfaceFile::isRegistered(kInterfaceFile)) return;
    InterfaceFile::registerBuilder(kInterfaceFile, [](InterfaceFileContents& contents, const InterfaceFileOwner& owner) {
        TableScreenLayout layout(contents);
        auto* screen = owner.as<CLocalFileAssistantViewController>();
        if (!screen) return;
        screen->setOutlets(layout.table, layout.background);
        layout.connect(*screen, screen->self());
    });
}

void CLocalFileAssistantViewController::setOutlets(const std::shared_ptr<UITableView>& table,
                                                   const std::shared_ptr<UIImageView>& background) {
    contentTableView_ = table;
    backgroundImageView_ = background;
}

void CLocalFileAssistantViewController::loadView() {
    // Covers a screen made directly by its constructor, which names the interface file but does
    // not register it.
    registerInterfaceFile();
    UIViewController::loadView();
}

// ---- loading and appearing ----

void CLocalFileAssistantViewController::viewDidLoad() {
    UIViewController::viewDidLoad();
    auto shared = self();
    // The bar buttons below belong to this screen's own navigation item, so their actions hold the
    // screen weakly; a strong pointer would keep it alive through its own buttons.
    std::weak_ptr<CLocalFileAssistantViewController> weak = shared;
    if (auto nav = navigationController()) nav->navigationBar()->setTranslucent(true);
    if (assistantType_ == kAssistantTypeMoveTo) {
        CCustomButtons::setBackButtonOnCurrentViewController(shared);
        navigationItem()->setRightBarButtonItem(UIBarButtonItem::itemWithTitle(
            localFileAssistantLocalized("NavBar_Button_Cancel_Key"), UIBarButtonItemStyle::Bordered, [weak](UIBarButtonItem&) {
                if (auto s = weak.lock()) s->cancelBtnClicked();
            }));
        configureMoveToToolbar();
    } else if (assistantType_ == kAssistantTypeSelectKey) {
        setTitle(localFileAssistantLocalized("LocalFile_Assistant_Select_Key_Titel_Key"));
        navigationItem()->setRightBarButtonItem(UIBarButtonItem::itemWithTitle(
            localFileAssistantLocalized("NavBar_Button_Close_Key"), UIBarButtonItemStyle::Bordered, [weak](UIBarButtonItem&) {
                if (auto s = weak.lock()) s->doneBtnClicked();
            }));
    }
    fileArray_.clear();
    refresh();
}

void CLocalFileAssistantViewController::viewWillAppear(bool animated) {
    UIViewController::viewWillAppear(animated);
    if (auto nav = std::dynamic_pointer_cast<CNavigationController>(navigationController())) {
        nav->useToolbarBanner();
        // A push empties the holder: the move-to toolbar goes back in.
        if (assistantType_ == kAssistantTypeMoveTo && toolBar_) configureMoveToToolbar();
    }
}

void CLocalFileAssistantViewController::viewDidAppear(bool animated) {
    UIViewController::viewDidAppear(animated);
    adjustFrameForIAD();
}

void CLocalFileAssistantViewController::viewDidLayoutSubviews() {
    UIViewController::viewDidLayoutSubviews();
    adjustFrameForIAD();
}

// Makes the toolbar anew on each call. The holder is cleared and the previous toolbar taken out
// first, so that repeated calls, such as the one at each appearance, do not stack toolbars on one
// another.
void CLocalFileAssistantViewController::configureMoveToToolbar() {
    auto nav = std::dynamic_pointer_cast<CNavigationController>(navigationController());
    if (nav) nav->clearToolbarBannerSubItem();
    if (toolBar_) toolBar_->removeFromSuperview();
    // A phone screen fills the device, so the device width serves there; on the pad the screen may
    // be narrower than the device, so its own view is measured.
    const double width = localFileAssistantIsPhone() ? Device::currentDevice().screenWidth() : view()->bounds().width();
    toolBar_ = CToolBarControl::initWithFrameWithStyle(Rect(0, 0, width, 50), 3);
    auto item = toolBar_->addToolBarItem();
    auto look = item->addToolItemConfig();
    const std::string label = localFileAssistantLocalized("Toolbar_Button_Move_To_Here_Key");
    look->configSelectImageLabelColor("toolbar_type_label_bg1", label, Color::whiteColor());
    look->configUnSelectImageLabelColor("toolbar_type_label_bg1", label, Color::whiteColor());
    // The three looks share image and text; only the disabled one differs, with a grey label.
    look->configDisableImageLabelColor("toolbar_type_label_bg1", label, Color::grayColor());
    item->changeConfigByIndex(0);
    item->itemEnable(true);
    // didItemClicked acts only on this tag, so without it a tap on the item would be ignored.
    item->setItemTag(kMoveToItemTag);
    item->setDelegate(std::static_pointer_cast<CToolBarItemDelegate>(self()));
    toolBar_->refleshToolBar();
    // With no CNavigationController there is no holder: the toolbar exists but has no superview,
    // and adjustFrameForIAD then reserves no room for it.
    if (auto holder = nav ? nav->toolbarBannerView() : nullptr) holder->addSubview(toolBar_);
}

void CLocalFileAssistantViewController::adjustFrameForIAD() {
    auto table = contentTableView();
    // Layout can call this before the outlets are connected; asking for view() before it is loaded
    // would start loading it from here.
    if (!table || !isViewLoaded()) return;
    table->setFrame(view()->bounds());
    // Only a toolbar that is actually placed in a view takes up room; one that was built but
    // removed counts as 0.
    const double toolbar = toolBar_ && toolBar_->superview() ? 50.0 : 0.0;
    double margin = 0.0;
    auto nav = std::dynamic_pointer_cast<CNavigationController>(navigationController());
    if (localFileAssistantIsPhone() && nav) {
        // No advertising banner is shown in this application's screens.
        if (nav->isShowingProgressView() && !nav->isShowingProgressTextView()) margin = 2.5;
        // The progress bar is lifted by the toolbar's height so that it sits above it and is not
        // covered.
        nav->showProgressViewAtBottomMargin(toolbar);
    }
    // The toolbar was made with a width measured earlier, so it is matched to the navigation view
    // again, and its items are laid out anew for that width.
    if (toolBar_) {
        Rect frame = toolBar_->frame();
        if (nav) frame.size.width = nav->view()->bounds().width();
        toolBar_->setFrame(frame);
        toolBar_->refleshToolBar();
    }
    // Changing the insets during a scroll could make the content jump under the finger, so they
    // wait for a later layout pass. The top inset is kept as it is. With the toolbar and a
    // progress bar without text, the bottom becomes 50 + 2.5 = 52.5; with neither it is 0.
    if (!table->isDragging() && !table->isDecelerating()) {
        EdgeInsets inset = table->contentInset();
        table->setContentInset(EdgeInsets{inset.top, 0, toolbar + margin, 0});
        table->setScrollIndicatorInsets(EdgeInsets{inset.top, 0, toolbar + margin, 0});
    }
}

// ---- listing ----

std::string CLocalFileAssistantViewController::shownFolder() const {
    // An unset or empty path stands for the starting folder of the type: the key directory when
    // choosing a key, otherwise Documents.
    if (folderPath_ && !folderPath_->empty()) return *folderPath_;
    return assistantType_ == kAssistantTypeSelectKey ? CSFTPHost::defaultKeyFileDirectory()
                                                     : Container::documentsPath();
}

void CLocalFileAssistantViewController::refresh() { startLoading(); }

// The array is emptied and refilled within this call, while the table is redrawn only when the
// delayed stopLoading runs.
void CLocalFileAssistantViewController::startLoading() {
    fileArray_.clear();
    getFileListFormLocal();
}

void CLocalFileAssistantViewController::stopLoading() {
    if (auto table = contentTableView()) table->reloadData();
}

bool CLocalFileAssistantViewController::isProtectedFileOnLocalFilesIsDirIsInRoot(const std::string& name, bool isDir,
                                                                                 bool inRoot) {
    return ProtectedLocalNames::isProtectedFileOnLocalFilesIsDirIsInRoot(name, isDir, inRoot);
}

void CLocalFileAssistantViewController::getFileListFormLocal() {
    // Fixes the starting folder on the first listing, so paths built later from shownFolder refer
    // to the folder that was listed.
    if (!folderPath_ || folderPath_->empty()) folderPath_ = shownFolder();
    const std::string folder = *folderPath_;
    // True only for Documents itself: a folder opened from it, such as Documents/A, is not the
    // root, and neither is any folder while choosing a key.
    const bool inRoot = assistantType_ != kAssistantTypeSelectKey && folder == Container::documentsPath();
    // Dot files are hidden only when the setting is exactly "NO"; when it was never stored they
    // are shown.
    const bool hideDotFiles = UserDefaults::standard().stringForKey("isShowHiddenFile") == "NO";
    // A folder that cannot be read leaves the array empty, so it looks the same as an empty
    // folder.
    if (auto names = FileManager::contentsOfDirectory(folder, true)) {
        for (const auto& name : *names) {
            // An entry whose attributes cannot be read is still listed, as a plain file with no
            // date or size set.
            auto attributes = FileManager::attributesOfItem(joinPath(folder, name));
            const bool isDir = attributes ? attributes->type == FileType::directory : false;
            // Skips this name in every folder and for every type, before the rules that depend on
            // the root are asked.
            if (name == CSFTPHost::kKeyFolderName) continue;
            if (isProtectedFileOnLocalFilesIsDirIsInRoot(name, isDir, inRoot)) continue;
            // Searching backwards from position 0 can match only at the start, so ".a" is skipped
            // and "a.b" is kept.
            if (hideDotFiles && name.rfind('.', 0) == 0) continue;
            auto file = std::make_shared<CFileObject>();
            file->setStringFileName(name);
            // The record keeps the containing folder, not the full path; code that needs the file
            // joins the shown folder and the name.
            file->setStringFilePath(folder);
            file->addFileFlag(isDir ? kFlagFolder : kFlagFile);
            if (attributes) {
                file->setModifyTimeWithDate(attributes->modificationDate);
                file->setFileSize(static_cast<int64_t>(attributes->size));
            }
            fileArray_.push_back(file);
        }
    }
    std::weak_ptr<CLocalFileAssistantViewController> weak = self();
    // Only the redraw waits; the rows are already read. It is scheduled for an unreadable folder
    // too, so that the notice row gets drawn, and the block does nothing if the screen is gone by
    // then.
    RunLoop::main().performAfterDelay(shared_from_this(), 0.1, [weak] {
        if (auto s = weak.lock()) s->stopLoading();
    });
}

// ---- table ----

int64_t CLocalFileAssistantViewController::tableViewNumberOfRowsInSection(UITableView&, int64_t) {
    // An empty folder still has one row, which carries the notice; that is why the row callbacks
    // below check for an empty array before treating a row as a file.
    return fileArray_.empty() ? 1 : static_cast<int64_t>(fileArray_.size());
}

std::shared_ptr<UITableViewCell> CLocalFileAssistantViewController::tableViewCellForRowAtIndexPath(
    UITableView& table, const NSIndexPath& indexPath) {
    const bool empty = fileArray_.empty();
    const bool selectKey = assistantType_ == kAssistantTypeSelectKey;
    const std::string file = selectKey ? InterfaceFile::nameForDevice(CAssistantFileCell::kInterfaceFile)
                                       : std::string(CAssistantFileCell::kInterfaceFile);
    // The notice row asks for its own reuse identifier, since its layout differs from that of a
    // file row.
    auto dequeued = table.dequeueReusableCellWithIdentifier(empty ? CAssistantFileCell::kEmptyReuseIdentifier
                                                                  : CAssistantFileCell::kReuseIdentifier);
    if (selectKey && empty) {
        // A dequeued cell of another class casts to null here, and a fresh one is then loaded from
        // the interface file.
        auto cell = std::dynamic_pointer_cast<CAssistantFileSelectEmptyCell>(dequeued);
        if (!cell) cell = InterfaceFile::firstObjectOfClass<CAssistantFileSelectEmptyCell>(file);
        if (!cell) return std::make_shared<UITableViewCell>();
        cell->setSelectionStyle(UITableViewCellSelectionStyle::None);
        cell->tipLabel()->setText(localFileAssistantLocalized("Assistant_Cell_Empty_Key_Key"));
        return cell;
    }
    std::shared_ptr<CAssistantFileCell> cell;
    if (selectKey) {
        cell = std::dynamic_pointer_cast<CAssistantFileSelectCell>(dequeued);
        if (!cell) cell = InterfaceFile::firstObjectOfClass<CAssistantFileSelectCell>(file);
    } else {
        cell = std::dynamic_pointer_cast<CAssistantFileCell>(dequeued);
        // A select cell is also a CAssistantFileCell, so the cast above lets it through; it is
        // dropped here because this type wants the plain cell.
        if (cell && std::dynamic_pointer_cast<CAssistantFileSelectCell>(cell)) cell.reset();
        if (!cell) cell = InterfaceFile::firstObjectOfClass<CAssistantFileCell>(file);
    }
    // If the interface file yields no such cell, the table still gets a blank one and not null.
    if (!cell) return std::make_shared<UITableViewCell>();
    cell->setSelectionStyle(UITableViewCellSelectionStyle::None);
    // These are the parts hidden together for the notice and shown again for a file, leaving just
    // the name label in the notice row.
    const std::vector<std::shared_ptr<UIView>> parts = {cell->fileSizeLabel(), cell->fileSize(), cell->fileDateLabel(),
                                                        cell->fileTypeImageView(), cell->indicatorImageView()};
    if (empty) {
        // Type 1's empty folder: one centred line in the name label.
        for (auto& part : parts) part->setHidden(true);
        cell->fileNameLabel()->setFrame(Rect(20, 0, 280, 56));
        cell->fileNameLabel()->setNumberOfLines(2);
        cell->fileNameLabel()->setTextAlignment(NSTextAlignment::Center);
        cell->fileNameLabel()->setText(localFileAssistantLocalized("File_Cell_EmptyFolder_Key"));
        return cell;
    }
    const auto& record = fileArray_[static_cast<size_t>(indexPath.row())];
    const bool isFolder = record->checkFileFlag(kFlagFolder);
    // A reused cell can arrive with the state of another row, hidden parts included, so
    // visibility, frames and texts are all set again and not only where they differ.
    for (auto& part : parts) part->setHidden(false);
    cell->fileNameLabel()->setFrame(Rect(66, 6, 200, 24));
    cell->fileNameLabel()->setNumberOfLines(1);
    cell->fileNameLabel()->setTextAlignment(NSTextAlignment::Left);
    cell->fileNameLabel()->setLineBreakMode(NSLineBreakMode::ByTruncatingMiddle);
    cell->fileNameLabel()->setText(record->stringFileName().value_or(""));
    cell->fileDateLabel()->setText(record->stringModifyTime().value_or(""));
    // The size text once: the second size label lies on the same place and
    // stays hidden and empty.
    cell->fileSizeLabel()->setText(record->stringFileSize().value_or(""));
    cell->fileSize()->setText(std::string());
    cell->fileTypeImageView()->setImage(record->determineFileImage());
    cell->fileTypeImageView()->setFrame(Rect(26, 9, 30, 31));
    cell->fileSizeLabel()->setHidden(isFolder);
    cell->fileSize()->setHidden(true);
    cell->indicatorImageView()->setHidden(!isFolder);
    // The image is cleared for a file, so that a cell last used for a folder does not keep its
    // arrow.
    cell->indicatorImageView()->setImage(isFolder ? UIImage::imageNamed("cell_arrowcopy") : nullptr);
    // The select cell has an extra image and button; they stay hidden because a tap on the row
    // itself makes the choice.
    if (auto select = std::dynamic_pointer_cast<CAssistantFileSelectCell>(cell)) {
        select->fileSelectImageView()->setHidden(true);
        select->fileSelectBtn()->setHidden(true);
    }
    return cell;
}

std::optional<double> CLocalFileAssistantViewController::tableViewHeightForRowAtIndexPath(UITableView&,
                                                                                          const NSIndexPath&) {
    return kRowHeight;
}
std::optional<double> CLocalFileAssistantViewController::tableViewHeightForHeaderInSection(UITableView&, int64_t) {
    return 9.0;
}
std::shared_ptr<UIView> CLocalFileAssistantViewController::tableViewViewForHeaderInSection(UITableView&, int64_t) {
    return clearSpacer();
}
std::optional<double> CLocalFileAssistantViewController::tableViewHeightForFooterInSection(UITableView&, int64_t) {
    return 9.0;
}
std::shared_ptr<UIView> CLocalFileAssistantViewController::tableViewViewForFooterInSection(UITableView&, int64_t) {
    return clearSpacer();
}

// Offers deletion only while choosing a key and only when there are files, so the notice row
// cannot be swiped away. tableViewCanEditRowAtIndexPath has to keep the same condition.
UITableViewCellEditingStyle CLocalFileAssistantViewController::tableViewEditingStyleForRowAtIndexPath(
    UITableView&, const NSIndexPath&) {
    if (assistantType_ == kAssistantTypeSelectKey && !fileArray_.empty()) return UITableViewCellEditingStyle::Delete;
    return UITableViewCellEditingStyle::None;
}

bool CLocalFileAssistantViewController::tableViewCanEditRowAtIndexPath(UITableView&, const NSIndexPath&) {
    return assistantType_ == kAssistantTypeSelectKey && !fileArray_.empty();
}

// Deletes nothing itself: it remembers the record and asks, and the file is removed in
// alertViewClickedButtonAtIndex once the user answers Yes.
void CLocalFileAssistantViewController::tableViewCommitEditingStyleForRowAtIndexPath(UITableView&,
                                                                                    UITableViewCellEditingStyle style,
                                                                                    const NSIndexPath& indexPath) {
    if (style != UITableViewCellEditingStyle::Delete) return;
    const auto row = static_cast<size_t>(indexPath.row());
    if (row >= fileArray_.size()) return;
    // Held weakly: if a new listing replaces the records before the answer comes, the record is
    // gone and nothing is deleted.
    swipeDeleteFileObj_ = fileArray_[row];
    registerAlert(localFileAssistantLocalized("Alert_Title_DeleteFile_Key"), localFileAssistantLocalized("Alert_Message_Delete_KeyFile_Key"),
                  localFileAssistantLocalized("Alert_Button_No_Key"), {localFileAssistantLocalized("Alert_Button_Yes_Key")}, kTagDeleteConfirm, true);
}

void CLocalFileAssistantViewController::tableViewDidSelectRowAtIndexPath(UITableView& table,
                                                                        const NSIndexPath& indexPath) {
    const auto row = static_cast<size_t>(indexPath.row());
    // The notice row has no record behind it, so a tap on it ends here.
    if (fileArray_.empty() || row >= fileArray_.size()) return;
    // At most one record may carry the flag, because tappedLastPath returns the first one it finds
    // and the conversion alerts rely on it being this row.
    for (auto& file : fileArray_) file->removeFileFlag(kFlagTappedLast);
    auto entry = fileArray_[row];
    entry->addFileFlag(kFlagTappedLast);
    const std::string path = joinPath(shownFolder(), entry->stringFileName().value_or(""));

    if (entry->checkFileFlag(kFlagFolder)) {
        auto sub = initViewController();
        // Type, delegates and folder are handed on before the push, since the new screen reads
        // them as soon as its view loads.
        sub->setAssistantType(assistantType_);
        sub->setMoveToDelegate(moveToDelegate_);
        sub->setSelectKeyDelegate(selectKeyDelegate_);
        sub->setFolderPath(path);
        sub->setTitle(entry->stringFileName());
        sub_ = sub;
        if (auto nav = navigationController()) nav->pushViewController(sub, true);
        table.reloadData();
        return;
    }
    // Outside key selection a file cannot be chosen; the tap only redraws the table.
    if (assistantType_ != kAssistantTypeSelectKey) {
        table.reloadData();
        return;
    }

    auto& keys = CPrivateKeyManager::sharedKeyManager();
    // Only a file the key kit reads as a key, with or without its passphrase,
    // is reported as it is: a well-formed PEM block of another kind (a
    // certificate) is not a key.
    const bool readsAsKey = keys.isValidPrivateKey(path) || keys.isEncryptedPrivateKey(path);
    // A key already in the accepted form is reported straight away; one that reads as a key but
    // fails this test goes on to the conversion prompt below.
    if (keys.validOpenSSHPrivateKey(path) && readsAsKey) {
        if (auto d = selectKeyDelegate()) d->SelectLocalKeyDidSelectedPath(path);
        std::weak_ptr<CLocalFileAssistantViewController> weak = self();
        std::weak_ptr<UITableView> weakTable = contentTableView();
        // The flow is dismissed in the completion block, so the row's reload is seen before the
        // screen goes. Both blocks hold their targets weakly, in case the screen is closed
        // earlier.
        UIViewAnimation::animate(
            kKeyReportAnimation, 0.0,
            [weakTable, indexPath] {
                if (auto t = weakTable.lock()) t->reloadRowsAtIndexPaths({indexPath}, UITableViewRowAnimation::Automatic);
            },
            [weak](bool) {
                if (auto s = weak.lock()) s->dismissFlow();
            });
        return;
    }
    if (readsAsKey) {
        table.reloadRowsAtIndexPaths({indexPath}, UITableViewRowAnimation::None);
        // Continue comes back to alertViewClickedButtonAtIndex under this tag, which looks the
        // file up by the flag set above.
        registerAlert(localFileAssistantLocalized("Alert_Title_Info_Key"), localFileAssistantLocalized("IK_convert_Msg_Convert_To_Pem_Key"),
                      localFileAssistantLocalized("Alert_Button_Cancel_Key"), {localFileAssistantLocalized("Alert_Button_Continous_Key")},
                      kTagConvertPrompt, true);
    } else if (keys.isUnsupportedPuTTYKey(path)) {
        // Tapping it must not look like nothing happened.
        registerAlert(localFileAssistantLocalized("Alert_Title_Error_Key"),
                      localFileAssistantLocalized("IK_Unsupported_PuTTY_Version_Key"),
                      localFileAssistantLocalized("Alert_Button_OK_Key"), {}, 0, false);
    }
}

// ---- alerts and conversion ----

void CLocalFileAssistantViewController::registerAlert(const std::string& title, const std::string& message,
                                                      const std::string& cancel,
                                                      const std::vector<std::string>& others, int64_t tag,
                                                      bool withDelegate, bool secureField) {
    // Left empty when the answer does not matter, so that an alert with only an OK button calls
    // nothing back.
    std::weak_ptr<UIAlertViewDelegate> delegate;
    if (withDelegate) delegate = std::static_pointer_cast<UIAlertViewDelegate>(self());
    auto alert = std::make_shared<UIAlertView>(title, message, delegate, cancel, others);
    // One handler serves the alerts of this screen, and the tag is how it tells them apart.
    alert->setTag(tag);
    if (secureField) alert->setAlertViewStyle(UIAlertViewStyle::SecureTextInput);
    CAlertViewManager::sharedInstance()->registration(alert);
}

// Gives none when no file was tapped, and also after a new listing, whose fresh records do not
// carry the flag; the conversion steps then stop quietly.
std::optional<std::string> CLocalFileAssistantViewController::tappedLastPath() const {
    for (const auto& file : fileArray_) {
        if (file->checkFileFlag(kFlagTappedLast)) return joinPath(shownFolder(), file->stringFileName().value_or(""));
    }
    return std::nullopt;
}

// Shown when the file to convert is encrypted, and again each time the passphrase is left empty,
// until one is typed or the user cancels.
void CLocalFileAssistantViewController::askPassphrase() {
    registerAlert(localFileAssistantLocalized("Alert_Title_Info_Key"), localFileAssistantLocalized("IK_input_Passphrase_Key"),
                  localFileAssistantLocalized("Alert_Button_Cancel_Key"), {localFileAssistantLocalized("Alert_Button_OK_Key")}, kTagPassphrasePrompt, true,
                  true);
}

void CLocalFileAssistantViewController::alertViewClickedButtonAtIndex(UIAlertView& alert, int64_t index) {
    // Index 1 is the first button after Cancel. Other answers stop here, except for the delete
    // question, where No must also forget the pending record and list the folder again.
    if (index != 1 && alert.tag() != kTagDeleteConfirm) return;
    auto& keys = CPrivateKeyManager::sharedKeyManager();
    std::weak_ptr<ImportPrivateKeyDelegate> delegate = std::static_pointer_cast<ImportPrivateKeyDelegate>(self());
    switch (alert.tag()) {
        case kTagConvertPrompt: {
            auto path = tappedLastPath();
            if (!path) return;
            // Encryption is tested first because such a key needs its passphrase before it can be
            // converted. A plain key is converted at once, to a file beside it: "/k/id.ppk" goes
            // to "/k/id.pem".
            if (keys.isEncryptedPrivateKey(*path)) {
                askPassphrase();
            } else if (keys.isValidPrivateKey(*path)) {
                keys.importPrivateKeyToPathDelegate(*path, pemTargetFor(*path), delegate);
            }
            return;
        }
        case kTagPassphrasePrompt: {
            auto field = alert.textFieldAtIndex(0);
            const std::string passphrase = field ? field->text() : std::string();
            if (passphrase.empty()) {
                askPassphrase();
                return;
            }
            auto path = tappedLastPath();
            if (!path) return;
            // The passphrase is tried on the file before the conversion starts. A wrong one brings
            // a warning that has no delegate, so the chain ends there and the user taps the file
            // again to retry.
            if (keys.isValidPrivateKeyPassword(*path, passphrase)) {
                keys.importPrivateKeyKeyPasswordToPathToPasspharseDelegate(*path, passphrase, pemTargetFor(*path),
                                                                           passphrase, delegate);
            } else {
                registerAlert(localFileAssistantLocalized("Alert_Title_Warning_Key"), localFileAssistantLocalized("IK_Input_Correct_Passphrase_Again_Key"),
                              localFileAssistantLocalized("Alert_Button_OK_Key"), {}, 0, false);
            }
            return;
        }
        case kTagDeleteConfirm: {
            if (index == 1) {
                if (auto file = swipeDeleteFileObj_.lock()) {
                    const std::string path = joinPath(shownFolder(), file->stringFileName().value_or(""));
                    // A link is removed as a link; what it points to stays.
                    if (!FileManager::removeItem(path)) {
                        registerAlert(localFileAssistantLocalized("Alert_Title_Info_Key"), localFileAssistantLocalized("Alert_Delete_File_Error_Key"),
                                      localFileAssistantLocalized("Alert_Button_OK_Key"), {}, 0, false);
                    }
                }
            }
            // Runs for Yes and No alike, and after a failed removal, so the rows show what is
            // really in the folder.
            swipeDeleteFileObj_.reset();
            refresh();
            return;
        }
        default:
            return;
    }
}

void CLocalFileAssistantViewController::successToImportPrivateKey(std::shared_ptr<CKeyItem> item) {
    registerAlert(localFileAssistantLocalized("Alert_Title_Info_Key"), localFileAssistantLocalized("IK_convert_Success_to_convert_Key"),
                  localFileAssistantLocalized("Alert_Button_OK_Key"), {}, 0, true);
    // The receiver gets the path of the converted file, not of the one tapped. Without an item it
    // gets none, the same answer as closing without a choice. It is told before the flow is
    // dismissed.
    if (auto d = selectKeyDelegate()) d->SelectLocalKeyDidSelectedPath(item ? item->keyFile() : std::nullopt);
    dismissFlow();
}

// The flow is not dismissed and the delegate is not told, so the user can choose another file.
void CLocalFileAssistantViewController::failedToImportKeyFileError(const std::string&, const KeyImportError&) {
    registerAlert(localFileAssistantLocalized("Alert_Title_Error_Key"), localFileAssistantLocalized("IK_convert_Failed_to_convert_Key"),
                  localFileAssistantLocalized("Alert_Button_OK_Key"), {}, 0, false);
}

// ---- finishing ----

void CLocalFileAssistantViewController::dismissFlow() {
    auto nav = navigationController();
    // Inside a navigation controller it is that controller which was presented, so it is the one
    // asked and dismissed, taking all the pushed folder screens with it.
    std::shared_ptr<UIViewController> presented = nav ? std::static_pointer_cast<UIViewController>(nav)
                                                       : shared_from_this();
    // Does nothing for a flow that was not presented by another controller.
    if (presented->presentingViewController()) presented->dismissViewControllerAnimated(true);
}

// Ends the flow with an answer: the folder now shown for a move, or none for key selection, where
// this is the Close button. The delegate hears it before the dismissal; without a delegate the
// flow just closes.
void CLocalFileAssistantViewController::doneBtnClicked() {
    if (assistantType_ == kAssistantTypeMoveTo) {
        if (auto d = moveToDelegate()) d->CLocalFileMoveToTargetPath(shownFolder());
    } else if (assistantType_ == kAssistantTypeSelectKey) {
        if (auto d = selectKeyDelegate()) d->SelectLocalKeyDidSelectedPath(std::nullopt);
    }
    dismissFlow();
}

void CLocalFileAssistantViewController::cancelBtnClicked() {
    // On the pad the flow lives in the centre pane; the detail pane stays.
    auto app = CAppDelegate::sharedAppDelegate();
    auto framework = app ? app->cframework() : nullptr;
    // Without an app delegate or framework, the pad also falls through to the ordinary dismissal.
    if (!localFileAssistantIsPhone() && framework) {
        framework->rootViewDissmisPresentedViewControllerAndReserveDetailView(true);
        return;
    }
    dismissFlow();
}

void CLocalFileAssistantViewController::backBtnClicked() {
    if (auto nav = navigationController()) nav->popViewControllerAnimated(true);
}

void CLocalFileAssistantViewController::helpBtnClicked() {
    if (auto nav = navigationController()) nav->pushViewController(CKeyManualViewController::initViewController(), true);
}

void CLocalFileAssistantViewController::didItemClicked(CToolBarItem& item) {
    if (item.itemTag() != kMoveToItemTag) return;
    // On the phone doneBtnClicked does both parts, reporting the folder and dismissing the flow.
    if (localFileAssistantIsPhone()) {
        doneBtnClicked();
        return;
    }
    // On the pad the centre pane takes its flow down itself (cancelBtnClicked):
    // one dismissal, not the flow's own as well.
    if (auto d = moveToDelegate()) d->CLocalFileMoveToTargetPath(shownFolder());
    cancelBtnClicked();
}
