/*
 * Turns the ended tasks of an export batch into file records and one failure text, and gives
 * screens the steps that follow: queue the records, share them, delete their copies or show the
 * failures. The functions keep no state of their own; the caller holds the records and the phone's
 * progress indicator between calls. The framework controller is looked up through the app delegate
 * at each use, and the steps that need it are skipped when there is none.
 */
#include "media/ExportScreenSupport.h"

#include "core/CFileObject.h"
#include "media/IMAssetExportCommunication.h"
#include "media/MPMediaItem.h"
#include "media/MusicScreenSupport.h"
#include "platform/services/Bundle.h"
#include "platform/services/FileManager.h"
#include "platform/services/TextUtils.h"
#include "platform/ui/ProgressHUD.h"
#include "platform/ui/UIActivityViewController.h"
#include "platform/ui/UIAlertView.h"
#include "platform/ui/UIBarButtonItem.h"
#include "platform/ui/UINavigationItem.h"
#include "shell/CAlertViewManager.h"
#include "shell/CAppDelegate.h"
#include "shell/CFrameworkViewController.h"
#include "shell/CLeftToolbarViewController.h"
#include "shell/CNavigationController.h"
#include "remote/CTaskTabVarViewController.h"
#include "transfer/CTaskCenter.h"
#include "transfer/ExportPool.h"

using namespace platform;

ExportScreenSupport::Delivery ExportScreenSupport::readDelivery(const std::vector<std::shared_ptr<ExportTask>>& tasks,
                                                                const std::string& failureKey) {
    Delivery delivery;
    for (const auto& task : tasks) {
        const std::optional<std::string>& path = task->exportedPath();
        if (task->isExportError()) {
            // The heading goes in once, at the first failure, so the text stays empty as long as
            // no task has failed. Two failed items give the heading and then two lines with their
            // names.
            if (delivery.failureMessage.empty()) delivery.failureMessage = MusicScreenSupport::localized(failureKey);
            // A task that failed before it got a target path has no name to list; the heading set
            // above still tells of it.
            if (!path) continue;
            // A song is named by its own file, as it lies in the library,
            // not by the name its copy was to have (made from its title).
            const auto& song = task->exportObj().song;
            std::string line = TextUtils::lastPathComponent(song && !song->path().empty() ? song->path() : *path);
            // An item the exporter does not take at all says so: nothing
            // else about the file would help.
            if (task->errorCode() == IMAssetExporter::kErrorUnsupported) {
                line = Bundle::format(MusicScreenSupport::localized(task->exportObj().song
                                                                        ? "Alert_Export_Unsupported_Song_Key"
                                                                        : "Alert_Export_Unsupported_Item_Key"),
                                      line);
            }
            delivery.failureMessage += "\n" + line;
            continue;
        }
        // A task with neither an error nor a path adds no record and no failure line.
        if (!path) continue;
        // The copy is gone from the pool (the pool swapped for a link while
        // the export ran is set aside, and the copy made in it with it):
        // the person is told it was lost and why, and nothing is queued.
        if (!ExportPool::holdsItem(*path) || !FileManager::fileExistsAtPath(*path)) {
            if (delivery.failureMessage.empty()) delivery.failureMessage = MusicScreenSupport::localized(failureKey);
            delivery.failureMessage +=
                "\n" + Bundle::format(MusicScreenSupport::localized("Alert_Export_Lost_Key"), TextUtils::lastPathComponent(*path));
            continue;
        }
        auto file = std::make_shared<CFileObject>();
        // The path is kept in two parts: "/pool/G/a.mp3" gives the name "a.mp3" and the folder
        // "/pool/G".
        file->setStringFileName(TextUtils::lastPathComponent(*path));
        file->setStringFilePath(TextUtils::deletingLastPathComponent(*path));
        file->addFileFlag(CFileObject::kFlagFile);
        file->addFileFlag(CFileObject::kFlagExportCopy);
        // A file whose attributes can't be read is still delivered; only its size and time are not
        // set.
        if (auto attributes = FileManager::attributesOfItem(*path)) {
            file->setFileSize(static_cast<int64_t>(attributes->size));
            file->setModifyTimeWithDate(attributes->modificationDate);
        }
        delivery.files.push_back(std::move(file));
    }
    return delivery;
}

void ExportScreenSupport::deleteExportedCopies(std::vector<std::shared_ptr<CFileObject>>& files) {
    for (const auto& file : files)
        if (auto path = file->stringFilePathWithName()) IMAssetExportCommunication::deleteFileInExportedPool(*path);
    // The caller's own list is emptied, so that it can't go on to queue or share files whose
    // copies were just deleted.
    files.clear();
}

void ExportScreenSupport::queueFiles(const std::vector<std::shared_ptr<CFileObject>>& files) {
    auto center = CTaskCenter::sharedTaskCenter();
    // This has to come before the loop: run after it, it would empty the queue of the records just
    // added.
    center->cleanupTempFileInFileQueue();
    for (const auto& file : files) {
        // Records from readDelivery carry this flag already; setting it here covers records made
        // in another way.
        file->addFileFlag(CFileObject::kFlagExportCopy);
        center->addFileObjToFileQueue(file);
    }
}

void ExportScreenSupport::presentShareSheet(UIViewController& screen, const std::vector<std::shared_ptr<CFileObject>>& files,
                                            const std::shared_ptr<CNavigationController>& nav) {
    std::vector<UIActivityItem> items;
    for (const auto& file : files) items.push_back(UIActivityItem::fileURL(file->stringFilePathWithName().value_or("")));
    auto sheet = std::make_shared<UIActivityViewController>(std::move(items), std::vector<std::shared_ptr<UIActivity>>{});
    sheet->setModalPresentationStyle(UIModalPresentationStyle::Popover);
    auto popover = sheet->popoverPresentationController();
    // The popover is anchored to the screen's view in any case, and to the toolbar holder's frame
    // when there is one. The arrow points down, so the sheet stands above that frame.
    popover->setSourceView(screen.view());
    if (nav && nav->toolbarBannerView()) popover->setSourceRect(nav->toolbarBannerView()->frame());
    popover->setPermittedArrowDirections(UIPopoverArrowDirectionDown);
    screen.presentViewController(sheet, true);
}

void ExportScreenSupport::showLoadingPage(UIViewController& screen, std::shared_ptr<ProgressHUD>& hud, bool loading,
                                          const LoadingLook& look) {
    auto app = CAppDelegate::sharedAppDelegate();
    auto framework = app ? app->cframework() : nullptr;
    if (CAppDelegate::isRunningOnIPhoneDevice()) {
        auto nav = screen.navigationController();
        // An indicator is made only for a show, and only when none is held or the held one has
        // left its view. One that is still in place is shown again with the label and delegate it
        // was made with, so a new look has no effect on it.
        if (loading && nav && (!hud || !hud->superviewPointer())) {
            hud = std::make_shared<ProgressHUD>(nav->view());
            hud->setLabelText(look.label);
            hud->setDelegate(look.delegate);
            hud->setRemoveFromSuperViewOnHide(look.animatedHide);
            nav->view()->addSubview(hud);
        }
        // There may be no indicator here: a hide can come without a show before it, and a show
        // without a navigation controller makes none.
        if (hud) {
            if (loading) hud->show(true);
            else hud->hide(look.animatedHide);
        }
    } else if (framework) {
        if (loading) framework->fullLoadingViewShow("");
        else framework->fullLoadingViewHidden();
        // The home button is switched only when the toolbar controller is of this type; another
        // type is passed over.
        if (auto left = std::dynamic_pointer_cast<CLeftToolbarViewController>(framework->toolbarViewController())) {
            left->setHomeBtnEnableSourceController(!loading, screen.shared_from_this());
        }
    }
    // This part runs on both kinds of device, even when no loading view could be shown. A call
    // with loading true therefore needs a later one with false, or the buttons stay disabled. That
    // later call enables each bar button whatever its state was before, so a screen that wants one
    // disabled must set that again afterwards.
    auto item = screen.navigationItem();
    for (const auto& button : item->leftBarButtonItems()) button->setEnabled(!loading);
    for (const auto& button : item->rightBarButtonItems()) button->setEnabled(!loading);
}

void ExportScreenSupport::showFailureAlert(const std::string& message, bool someMade, const std::string& goOnKey,
                                           int64_t tag, const std::weak_ptr<UIAlertViewDelegate>& delegate) {
    std::vector<std::string> others;
    if (someMade && !goOnKey.empty()) others.push_back(MusicScreenSupport::localized(goOnKey));
    // Without any file made there is nothing to go on with or to delete, so the alert has just
    // Cancel, no tag and no delegate. With files made, the delegate is set even when there is no
    // go-on button, so that it can answer Cancel.
    auto alert = std::make_shared<UIAlertView>(MusicScreenSupport::localized("Alert_Title_Error_Key"), message,
                                               someMade ? delegate : std::weak_ptr<UIAlertViewDelegate>(),
                                               MusicScreenSupport::localized("Alert_Button_Cancel_Key"), others);
    if (someMade) alert->setTag(tag);
    CAlertViewManager::sharedInstance()->registration(alert);
}

void ExportScreenSupport::presentProgressScreen() {
    auto app = CAppDelegate::sharedAppDelegate();
    auto framework = app ? app->cframework() : nullptr;
    if (!framework) return;
    // The progress screen is one shared controller, while the navigation controller around it is
    // new for each presentation.
    auto nav = CNavigationController::initWithRootViewControllerNavigationStyle(
        CTaskTabVarViewController::sharedProgress(), 0);
    nav->setModalPresentationStyle(UIModalPresentationStyle::CurrentContext);
    framework->presentViewController(nav, true);
}

void ExportScreenSupport::dismissFrameworkSheet() {
    auto app = CAppDelegate::sharedAppDelegate();
    if (auto framework = app ? app->cframework() : nullptr) framework->dismissViewControllerAnimated(true);
}
