/*
 * Carries an export through its stages: begin() records its purpose, exportObjects() passes the
 * items on, readDelivery() takes in the result, and upload() or deleteCopies() works on the files.
 * The stages share the awake hold and files_. The last two read files_ as the latest delivery left
 * it, so they belong after one.
 */
#include "media/CExportHandOff.h"

#include "core/CScreenLocker.h"
#include "media/ExportScreenSupport.h"
#include "media/MusicScreenSupport.h"
#include "remote/CServerPickViewController.h"
#include "shell/CAlertViewManager.h"
#include "shell/CAppDelegate.h"
#include "shell/CFrameworkViewController.h"
#include "shell/CNavigationController.h"
#include "transfer/CTaskCenter.h"

using namespace platform;

namespace {
constexpr uint64_t kModeUploadTo = 0x72800000;

// A tag of 0 means the caller needs none, so the alert keeps its own default.
void registerAlert(const std::string& titleKey, const std::string& messageKey,
                   const std::weak_ptr<UIAlertViewDelegate>& delegate, int64_t tag = 0) {
    auto alert = std::make_shared<UIAlertView>(MusicScreenSupport::localized(titleKey),
                                               MusicScreenSupport::localized(messageKey), delegate,
                                               MusicScreenSupport::localized("Alert_Button_OK_Key"));
    if (tag != 0) alert->setTag(tag);
    CAlertViewManager::sharedInstance()->registration(alert);
}
}  // namespace

CExportHandOff::~CExportHandOff() { releaseAwakeHold(); }

// The operation is replaced even while a hold is kept, but the lock is closed once: two calls in a
// row still need a single release.
void CExportHandOff::begin(uint64_t operation) {
    operation_ = operation;
    if (holdsAwake_) return;
    CScreenLocker::sharedLocker().closeLockScreen();
    holdsAwake_ = true;
}

// Clearing the flag makes a repeated call harmless: after a delivery has released the hold, the
// destructor does nothing more.
void CExportHandOff::releaseAwakeHold() {
    if (!holdsAwake_) return;
    holdsAwake_ = false;
    CScreenLocker::sharedLocker().allowLockScreen();
}

// Touches no member, so it shares no state with the main thread. The receiver is set first, so
// that it is in place before results can arrive.
void CExportHandOff::exportObjects(const std::weak_ptr<ExportCommunicationDelegate>& receiver,
                                   const std::vector<ExportObject>& objects) {
    auto coordinator = IMAssetExportCommunication::sharedExportCommunication();
    coordinator->setDelegate(receiver);
    coordinator->exportFilesWithAssetArr(objects);
}

// A failure message stops the direct path even when files were made: with three files and a
// message, files_ keeps the three, the alert appears, and false leaves the next step to
// failureAlertAnswered(). No files and no message also gives false, but silently.
bool CExportHandOff::readDelivery(const std::vector<std::shared_ptr<ExportTask>>& tasks, const std::string& failureKey,
                                  int64_t failedTag, const std::weak_ptr<UIAlertViewDelegate>& delegate) {
    releaseAwakeHold();
    auto delivery = ExportScreenSupport::readDelivery(tasks, failureKey);
    files_ = std::move(delivery.files);
    if (!delivery.failureMessage.empty()) {
        const std::string goOn = operation_ == kOperationUpload  ? "Alert_Button_Upload_Other_Key"
                                 : operation_ == kOperationShare ? "Alert_Button_Email_Other_Key"
                                                                 : "";
        ExportScreenSupport::showFailureAlert(delivery.failureMessage, !files_.empty(), goOn, failedTag, delegate);
        return false;
    }
    return !files_.empty();
}

void CExportHandOff::deleteCopies() { ExportScreenSupport::deleteExportedCopies(files_); }

void CExportHandOff::upload(bool pickerPage, bool keepDetail, int64_t queuedTag,
                            const std::weak_ptr<UIAlertViewDelegate>& delegate) {
    if (!pickerPage) {
        // The picker makes the tasks once the user has chosen a place.
        auto picker = CServerPickViewController::initViewController();
        picker->setControllerMode(kModeUploadTo);
        ExportScreenSupport::queueFiles(files_);
        auto flow = CNavigationController::initWithRootViewControllerNavigationStyle(picker, 0);
        auto app = CAppDelegate::sharedAppDelegate();
        auto framework = app ? app->cframework() : nullptr;
        if (!framework) return;
        if (CAppDelegate::isRunningOnIPhoneDevice()) framework->rootViewPresentViewController(flow);
        else framework->rootViewPresentViewControllerReserveDetailView(flow, keepDetail);
        return;
    }
    // This warning has no delegate, so the screen hears nothing of its dismissal.
    if (files_.empty()) return registerAlert("Alert_Title_Warning_Key", "Alert_Lable_UnselectUploadFile_Key", {});
    // The task centre already holds the mode, server and folder that the
    // remote browser set when it opened the picker.
    ExportScreenSupport::queueFiles(files_);
    CTaskCenter::sharedTaskCenter()->dumpTaskObjects();
    registerAlert("Alert_Title_Info_Key", "Alert_AddUpload_Key", delegate, queuedTag);
}
