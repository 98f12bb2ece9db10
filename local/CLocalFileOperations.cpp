/*
 * Carries out the local file browser's actions on the entries of its folder: making, renaming,
 * trashing, sharing and moving them, and saving pictures. An action typically reads the browser's
 * selection, asks through an alert and goes on in the alert's callback, which holds the browser
 * weakly and re-enters through the browser's own methods. The state lives in the browser: folder
 * path, selection, last created or renamed name, and the flag for a postponed alert. On the pad, a
 * detail pane showing an affected entry is closed before that entry is trashed or moved, and the
 * browser is refreshed once the disk has changed.
 */
#include "local/CLocalFileOperations.h"

#include "Common/ImportExportKey/CPrivateKeyManager.h"
#include "core/CFileObject.h"
#include "core/CFileUtils.h"
#include "local/CLocalFileViewController.h"
#include "local/CLocalMoveToViewControlerViewController.h"
#include "local/LocalHooks.h"
#include "platform/services/Bundle.h"
#include "platform/services/Container.h"
#include "platform/services/FileManager.h"
#include "platform/services/MainThread.h"
#include "platform/services/TextUtils.h"
#include "platform/ui/UIActivityViewController.h"
#include "platform/ui/UIAlertView.h"
#include "platform/ui/UILog.h"
#include "shell/CAlertViewManager.h"
#include "shell/CAppDelegate.h"
#include "shell/CFileMarks.h"
#include "shell/CFrameworkViewController.h"
#include "shell/CNavigationController.h"

using namespace platform;

namespace {
using Browser = CLocalFileViewController;

// Whether `inner` is `outer` or lies inside it, compared by whole path
// components ("/a/bc" is not inside "/a/b").
bool pathIsOrIsInside(const std::string& inner, const std::string& outer) {
    if (inner == outer) return true;
    // An empty outer path contains nothing. The length test also guarantees that
    // inner[outer.size()] below is a real character of inner.
    if (outer.empty() || inner.size() <= outer.size() || inner.compare(0, outer.size(), outer) != 0) return false;
    // With outer "/a/b", index 4 of "/a/bc" is 'c', so it is refused, while in "/a/b/c" it is '/',
    // so it is accepted. When outer itself ends in a slash, as "/" does, the next character
    // already begins a component and needs no test.
    return outer.back() == '/' || inner[outer.size()] == '/';
}
}  // namespace

// Null when there is no app delegate, so callers test the result before using it.
std::shared_ptr<CFrameworkViewController> CLocalFileOperations::appFramework() {
    auto app = CAppDelegate::sharedAppDelegate();
    return app ? app->cframework() : nullptr;
}

void CLocalFileOperations::presentAlert(const std::optional<std::string>& titleKey, const std::string& messageKey,
                                        const std::optional<std::string>& fieldText, bool withCancel,
                                        std::function<void(const std::string&)> onOK) {
    browser_.presentAlert(titleKey, messageKey, fieldText, withCancel, std::move(onOK));
}

// Asks for a name with the field prefilled by `shown` and passes on the text exactly as typed;
// checking it is up to `then`. The weak pointer keeps an open alert from prolonging the browser's
// life, and if the browser is gone the answer is dropped.
void CLocalFileOperations::askName(const std::string& messageKey, const std::string& shown,
                                   std::function<void(Browser& browser, const std::string& typed)> then) {
    std::weak_ptr<Browser> weak = browser_.self();
    presentAlert("Alert_Title_Info_Key", messageKey, shown, true,
                 [weak, then = std::move(then)](const std::string& text) {
                     if (auto browser = weak.lock()) then(*browser, text);
                 });
}

// The field starts with the file's present name, even when asking again after a refusal. The
// callback holds the file itself, so a selection changed in the meantime does not redirect the
// rename.
void CLocalFileOperations::askNewName(const std::string& messageKey, const std::shared_ptr<CFileObject>& file) {
    askName(messageKey, file->stringFileName().value_or(""),
            [file](Browser& browser, const std::string& text) { browser.renameFileName(text, file); });
}

// Accepts only what can stand as a single path component: a slash or ".." would let the joined
// path leave the current folder.
bool CLocalFileOperations::isAcceptableEntryName(const std::string& name) {
    if (name.empty() || name == "." || name == "..") return false;
    // The bytes are read as unsigned because UTF-8 bytes from 0x80 up would be negative in a
    // signed char and count as control characters. The "é" in a name, 0xC3 0xA9, therefore passes.
    for (unsigned char ch : name) {
        if (ch == '/' || ch < 0x20 || ch == 0x7f) return false;
    }
    return true;
}

// Closes the pad's detail pane when it shows the entry or something inside it: for the folder
// "/d/a", a pane showing "/d/a/x.txt" closes, one showing "/d/ab.txt" stays. Callers run it before
// the entry leaves its path.
void CLocalFileOperations::closeDetailPaneShowing(const std::string& entryPath) {
    if (CAppDelegate::isRunningOnIPhoneDevice()) return;
    auto shown = browser_.detailPaneFile();
    if (!shown || !pathIsOrIsInside(*shown, entryPath)) return;
    if (auto framework = appFramework()) framework->detailViewDismiss();
}

void CLocalFileOperations::newFolder() {
    QUILL_MAIN_THREAD("CLocalFileOperations");
    askName("Alert_Message_NewFolder_Key", std::string(),
            [](Browser& browser, const std::string& text) { browser.addFolder(text); });
}

void CLocalFileOperations::addFolder(const std::string& typed) {
    QUILL_MAIN_THREAD("CLocalFileOperations");
    // Trims blanks and tabs at both ends only: for two blanks, "a b" and a tab, first is 2 and the
    // last kept index is 4, giving 3 characters, "a b". Input of nothing but blanks becomes the
    // empty name, which the check below refuses.
    const size_t first = typed.find_first_not_of(" \t");
    const std::string name =
        first == std::string::npos ? std::string() : typed.substr(first, typed.find_last_not_of(" \t") - first + 1);
    if (!isAcceptableEntryName(name)) {
        presentAlert("Alert_Title_Info_Key", "Alert_Message_CorrectName_Key", std::nullopt, false);
        return;
    }
    // A browser without a folder path stands for the Documents folder itself.
    const std::string folder = browser_.folderPath_.value_or(Container::documentsPath());
    const std::string path = TextUtils::pathByAppendingComponent(folder, name);
    if (FileManager::attributesOfItem(path)) {
        // A taken name asks again with that name prefilled, and the answer comes back through this
        // method, so the new text is trimmed and checked from the start.
        askName("Alert_Message_RenameAlreadyExists_Key", name,
                [](Browser& browser, const std::string& text) { browser.addFolder(text); });
        return;
    }
    // Without intermediates: a name that appeared meanwhile fails here rather
    // than counting as made.
    if (!FileManager::createDirectory(path, false)) {
        presentAlert("Alert_Title_Error_Key", "Alert_MakeDir_Error_Key", std::nullopt, false);
        return;
    }
    // Set before the refresh, so the new name is already in place while the refresh runs.
    browser_.lastFileOperationName_ = name;
    browser_.refresh();
    auto sub = browser_.initViewController();
    sub->setFolderPath(path);
    // The qualified call runs the base class's setTitle directly, bypassing any override in the
    // browser class.
    sub->UIViewController::setTitle(name);
    browser_.subFolderViewController_ = sub;
    if (auto nav = browser_.navigationController()) nav->pushViewController(sub, true);
}

void CLocalFileOperations::renameFile() {
    QUILL_MAIN_THREAD("CLocalFileOperations");
    const auto selection = browser_.selectedFilesOrSay("Alert_Message_Please_Select_File_First_Key");
    // Renaming needs exactly one entry; with two or more selected, the method ends here without
    // asking.
    if (selection.size() != 1) return;
    const auto file = selection.front();
    askNewName("Alert_Message_ReNameFile_Key", file);
}

void CLocalFileOperations::renameFileName(const std::string& name, const std::shared_ptr<CFileObject>& file) {
    QUILL_MAIN_THREAD("CLocalFileOperations");
    const std::string current = file->stringFileName().value_or("");
    // Must come before the existence check: the file's own name is already on disk and would be
    // refused as taken.
    if (name == current) return;
    const std::string folder = browser_.folderPath_.value_or(Container::documentsPath());
    const std::string target = TextUtils::pathByAppendingComponent(folder, name);
    std::optional<std::string> refusal;
    // The name is judged before the file system is asked, so a name with a slash is never looked
    // up as a path.
    if (!isAcceptableEntryName(name)) refusal = "Alert_Message_CorrectName_Key";
    else if (FileManager::attributesOfItem(target)) refusal = "Alert_Message_RenameAlreadyExists_Key";
    if (refusal) {
        // Each refusal becomes the message of a new question, and the loop ends when a name is
        // accepted, left unchanged or the alert is cancelled.
        askNewName(*refusal, file);
        return;
    }
    // Runs in the gap between the check and the move, so a test can create the target there and
    // exercise the failing move.
    if (const auto hooks = LocalHooks::installed(); hooks->renameForTests) hooks->renameForTests(target);
    // The move never replaces: a name made between the check and the move
    // fails it, and nothing changes.
    if (!FileManager::moveItem(file->stringFilePathWithName().value_or(""), target)) return;
    file->setStringFilePath(folder);
    browser_.lastFileOperationName_ = name;
    browser_.refresh();
    // Unlike the delete and move paths, this closes the pad's pane whichever file it shows.
    if (!CAppDelegate::isRunningOnIPhoneDevice()) {
        if (auto framework = appFramework()) framework->detailViewDismiss();
    }
}

void CLocalFileOperations::deleteFile() {
    QUILL_MAIN_THREAD("CLocalFileOperations");
    const auto selection = browser_.selectedFilesOrSay("Alert_Message_UnselectDelete_Key");
    if (selection.empty()) return;
    std::weak_ptr<CLocalFileViewController> weak = browser_.self();
    // The callback owns a copy of the list, so what gets trashed is what was selected when the
    // question was asked, not what is selected at confirmation.
    presentAlert(std::nullopt, "Alert_Message_DeleteFiles_Key", std::nullopt, true,
                 [weak, selection](const std::string&) {
                     if (auto s = weak.lock()) s->deleteFiles(selection);
                 });
}

// One failure does not stop the rest: if the second of three files cannot be trashed, the first
// and third still go, and a single alert follows.
void CLocalFileOperations::deleteFiles(const FileList& files) {
    QUILL_MAIN_THREAD("CLocalFileOperations");
    bool failed = false;
    for (const auto& file : files) {
        const std::string path = file->stringFilePathWithName().value_or("");
        closeDetailPaneShowing(path);
        if (!FileManager::trashItem(path)) failed = true;
    }
    if (failed) presentAlert("Alert_Title_Info_Key", "Alert_Delete_File_Error_Key", std::nullopt, false);
    browser_.refresh();
    browser_.checkToolbarItemsStatus();
}

void CLocalFileOperations::emailBtnClicked() {
    QUILL_MAIN_THREAD("CLocalFileOperations");
    if (browser_.selectedFilesOrSay("Alert_Message_Email_info").empty()) return;
    displayComposerSheet();
}

void CLocalFileOperations::displayComposerSheet() {
    QUILL_MAIN_THREAD("CLocalFileOperations");
    std::vector<UIActivityItem> items;
    for (const auto& file : browser_.getSelectedFiles()) {
        // One refused link cancels the whole share. Nothing has been presented yet at this point,
        // so no partial set goes out.
        if (CFileUtils::refuseLinkLeadingOutside(file->stringFilePathWithName().value_or(""))) return;
        items.push_back(UIActivityItem::fileURL(file->stringFilePathWithName().value_or("")));
    }
    auto sheet = std::make_shared<UIActivityViewController>(std::move(items), std::vector<std::shared_ptr<UIActivity>>{});
    // The style is set before the popover controller is fetched, since UIKit ties that controller
    // to popover presentation.
    sheet->setModalPresentationStyle(UIModalPresentationStyle::Popover);
    auto popover = sheet->popoverPresentationController();
    popover->setSourceView(browser_.view());
    auto nav = browser_.navigation();
    // Anchored to the toolbar banner when there is one; the downward arrow then puts the sheet
    // above it.
    if (nav && nav->toolbarBannerView()) popover->setSourceRect(nav->toolbarBannerView()->frame());
    popover->setPermittedArrowDirections(UIPopoverArrowDirectionDown);
    if (!browser_.presentViewController(sheet, true)) UILog::warn("the share sheet could not be shown");
}

void CLocalFileOperations::moveTo() {
    QUILL_MAIN_THREAD("CLocalFileOperations");
    if (browser_.selectedFilesOrSay("Alert_Message_Please_Select_File_First_Key").empty()) return;
    browser_.fileDetailController_.reset();
    auto chooser = CLocalMoveToViewControlerViewController::initViewController();
    chooser->setAssistantType(1);
    // The browser is the chooser's delegate, and the chosen folder arrives in moveToTargetPath.
    // The files to move are read from the selection at that time, not captured here.
    chooser->setDelegate(std::static_pointer_cast<CLocalMoveToDelegate>(browser_.self()));
    chooser->setControllerMode(Browser::kModeMoveTo);
    chooser->setTitle(Browser::localized("LocalFile_Assistant_Move_To_Titel_Key"));
    // The pad's detail pane stays.
    browser_.presentFlow(CNavigationController::initWithRootViewControllerNavigationStyle(chooser, 0), true);
}

// Returns null on every path. Choosing the folder already shown changes nothing, not even the
// selection.
std::shared_ptr<CLocalMoveToDelegate::Answer> CLocalFileOperations::moveToTargetPath(const std::string& target) {
    QUILL_MAIN_THREAD("CLocalFileOperations");
    if (target == browser_.folderPath_) return nullptr;
    const std::string keys = browser_.keyFolderPath();
    // The key folder is made on any move, whatever the target, and the permissions are set only
    // when it was just created.
    if (!FileManager::fileExistsAtPath(keys)) {
        // Owner-only, as the home menu and the key import keep it.
        if (FileManager::createDirectory(keys, true)) FileManager::setPermissions(keys, 0700);
    }
    // The key folder takes only files that pass the key checks; other targets take any entry.
    if (target == keys) moveKeyFilesToKeyPath(target);
    else moveFilesToPath(target);
    browser_.refresh();
    browser_.checkToolbarItemsStatus();
    return nullptr;
}

void CLocalFileOperations::moveFilesToPath(const std::string& target) {
    QUILL_MAIN_THREAD("CLocalFileOperations");
    bool failed = false;
    for (const auto& file : browser_.getSelectedFiles()) {
        const std::string path = file->stringFilePathWithName().value_or("");
        closeDetailPaneShowing(path);
        // A name already taken in the target leads to a numbered free name, not a replacement. A
        // failure is only noted, so the remaining files are still tried.
        if (!FileManager::moveItemToFreeName(path, target, file->stringFileName().value_or(""),
                                             FileManager::kMoveNumbering)) {
            failed = true;
        }
    }
    if (!failed) return;
    // On the phone the chooser's flow is still presented over this screen
    // (the folder assistant closes it after answering), so nothing could be
    // presented now: the alert waits until the screen is uncovered.
    if (browser_.presentedViewController()) browser_.moveFailureAlertPending_ = true;
    else presentAlert("Alert_Title_Error_Key", "Alert_Message_Move_To_Failed_File_Key", std::nullopt, false);
}

void CLocalFileOperations::moveKeyFilesToKeyPath(const std::string& keyPath) {
    QUILL_MAIN_THREAD("CLocalFileOperations");
    auto selection = browser_.getSelectedFiles();
    auto& keys = CPrivateKeyManager::sharedKeyManager();
    // The whole selection is checked before anything moves.
    for (const auto& file : selection) {
        const std::string path = file->stringFilePathWithName().value_or("");
        // The folder and size tests come first, so the key checks run only on files within the
        // limit. An absent size counts as 0, and a negative one turns into a huge unsigned value
        // and is refused.
        const bool acceptable = !file->checkFileFlag(CFileObject::kFlagFolder) &&
                                static_cast<uint64_t>(file->fileSize().value_or(0)) <= kMaxKeyFileSize &&
                                (keys.validOpenSSHPrivateKey(path) || keys.isEncryptedPrivateKey(path) ||
                                 keys.isValidPrivateKey(path));
        if (!acceptable) {
            CAlertViewManager::sharedInstance()->registration(std::make_shared<UIAlertView>(
                Browser::localized("Alert_Title_Error_Key"),
                Browser::localized("Alert_Message_Move_To_Select_Key_File_Key"),
                std::weak_ptr<UIAlertViewDelegate>(), Browser::localized("Alert_Button_OK_Key")));
            return;
        }
    }
    for (const auto& file : selection) {
        const std::string path = file->stringFilePathWithName().value_or("");
        const std::string name = file->stringFileName().value_or("");
        closeDetailPaneShowing(path);
        std::string used;
        // Stops at the first failure, unlike moveFilesToPath: if the second of three keys fails,
        // the first stays in the key folder and the third stays where it was. `used` receives the
        // name actually given, which may differ from `name` and is the one whose permissions must
        // be set.
        if (!FileManager::moveItemToFreeName(path, keyPath, name, FileManager::kMoveNumbering, &used)) {
            CAlertViewManager::sharedInstance()->registration(std::make_shared<UIAlertView>(
                Browser::localized("Alert_Title_Error_Key"),
                Bundle::format(Browser::localized("Alert_Message_Move_To_Failed_File_Key"), name),
                std::weak_ptr<UIAlertViewDelegate>(), Browser::localized("Alert_Button_OK_Key")));
            return;
        }
        // A key is readable by its owner only, as the key import leaves it.
        FileManager::setPermissions(TextUtils::pathByAppendingComponent(keyPath, used), 0600);
    }
}

void CLocalFileOperations::saveBtnClicked() {
    QUILL_MAIN_THREAD("CLocalFileOperations");
    const auto selection = browser_.selectedFilesOrSay("Alert_Message_SaveImgToAlbum_Empty_Sel_Key");
    if (selection.empty()) return;
    const PhotoLibrary library = LocalHooks::installed()->photoLibrary;
    std::vector<std::string> paths;
    for (const auto& file : selection) {
        const std::string path = file->stringFilePathWithName().value_or("");
        // Entries that cannot be saved are left out without a message: of five selected with two
        // savable, two are handed over. If the hook is unset, the list stays empty and the alert
        // below is shown.
        if (library.canSave && library.canSave(path)) paths.push_back(path);
    }
    if (paths.empty() || !library.save) {
        presentAlert("Alert_Title_Info_Key", "Alert_Message_SaveImgToAlbum_Empty_Img_Key", std::nullopt, false);
        return;
    }
    // Shown before the save starts because the completion hides it; the other order could leave it
    // up if the completion ran at once.
    browser_.loadingViewShowAnimate(Browser::localized("Alert_Message_SaveImgToAlbum_Loading_Key"), true);
    std::weak_ptr<CLocalFileViewController> weak = browser_.self();
    library.save(paths, [weak](int64_t processed, int64_t saved) {
        auto s = weak.lock();
        if (!s) return;
        s->loadingViewHiddenWithAnimate(true);
        // Success means every processed picture was saved; 3 saved of 4 processed gives the error
        // alert.
        if (saved == processed) {
            s->presentAlert("Alert_Title_Info_Key", "Alert_Message_SaveImgToAlbum_Sucess_Key", std::nullopt, false);
        } else {
            s->presentAlert("Alert_Title_Error_Key", "Alert_Message_SaveImgToAlbum_Failed_Key", std::nullopt, false);
        }
    });
}

void CLocalFileOperations::cancelMoveTo() {
    QUILL_MAIN_THREAD("CLocalFileOperations");
    // The marks are cleared first, so that both the table reload and the toolbar check work from
    // the emptied selection.
    CFileMarks::clear(browser_.currentList());
    browser_.reloadTableView();
    browser_.checkToolbarItemsStatus();
}
