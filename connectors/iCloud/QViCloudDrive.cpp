/*
 * Lets the user pick a document with the system's picker and copies it into Documents.
 * showQViCloudDriveInView stores the presenting screen in the one shared importer and gives the
 * picker that importer as its delegate; the pick callback then posts importFile to the main run
 * loop, which finds a free name, copies and reports through showAlert. The stored screen is the
 * only state carried between these steps. If the user accepts the offer to open the copy, its path
 * goes into the user defaults and a notification is posted.
 */
#include "connectors/iCloud/QViCloudDrive.h"

#include "platform/services/Bundle.h"
#include "platform/services/Container.h"
#include "platform/services/FileManager.h"
#include "platform/services/InstanceOwner.h"
#include "platform/services/NotificationCenter.h"
#include "platform/services/PropertyList.h"
#include "platform/services/RunLoop.h"
#include "platform/services/TextUtils.h"
#include "platform/services/UserDefaults.h"
#include "platform/ui/UIAlertController.h"
#include "transfer/CTaskObject.h"

namespace {

// Tries a few free names in turn, so a name taken meanwhile is passed over.
constexpr int kCopyTries = 8;

}  // namespace

std::shared_ptr<QViCloudDrive> QViCloudDrive::sharedQViCloudDrive() {
    return platform::InstanceOwner::shared<QViCloudDrive>([] { return std::make_shared<QViCloudDrive>(Private{}); });
}

void QViCloudDrive::showQViCloudDriveInView(const std::shared_ptr<platform::UIViewController>& viewController) {
    auto importer = sharedQViCloudDrive();
    // Replaces the screen of an earlier call, so an import still under way reports on the newest
    // one. With a null screen neither the picker nor the later alerts are presented.
    importer->viewController_ = viewController;
    auto picker = std::make_shared<platform::UIDocumentPickerViewController>(readQVDocumentTypesPlist(),
                                                                             platform::UIDocumentPickerMode::Import);
    picker->setDelegate(importer);
    if (viewController) viewController->presentViewController(picker, true);
}

std::vector<std::string> QViCloudDrive::readQVDocumentTypesPlist() {
    std::vector<std::string> types;
    auto path = platform::Bundle::mainBundle().pathForResource("QVDocumentTypes", "plist");
    if (!path) return types;
    auto list = platform::PropertyList::readFile(*path);
    // An unreadable list and a missing key both end as a null pointer here, so one test below
    // covers them together with a value that is no array.
    const platform::PlistValue* documentTypes = list ? list->valueForKey("CFBundleDocumentTypes") : nullptr;
    if (!documentTypes || !documentTypes->arrayPtr()) return types;
    for (const auto& entry : *documentTypes->arrayPtr()) {
        const platform::PlistValue* contentTypes = entry.valueForKey("LSItemContentTypes");
        // An entry without an array of identifiers is passed over while the others still count;
        // values that are not text are skipped likewise, and duplicates are kept.
        if (!contentTypes || !contentTypes->arrayPtr()) continue;
        for (const auto& type : *contentTypes->arrayPtr()) {
            if (const std::string* text = type.stringPtr()) types.push_back(*text);
        }
    }
    return types;
}

std::string QViCloudDrive::newFilePathForCreateFileAtPath(const std::string& path) {
    // When no free name is found the wanted path itself comes back, so the result may name
    // something that exists and the caller's copy has to cope with that.
    return platform::FileManager::freePathForPath(path, platform::FileManager::kImportNumbering).value_or(path);
}

bool QViCloudDrive::createFolderIfNotExisting(const std::string& path) {
    if (platform::FileManager::fileExistsAtPath(path)) return true;
    return platform::FileManager::createDirectory(path, true);
}

void QViCloudDrive::documentPickerDidPickDocumentAtURL(platform::UIDocumentPickerViewController& picker,
                                                       const std::string& url) {
    (void)picker;
    auto self = sharedQViCloudDrive();
    // The closure owns the importer and a copy of the URL, since the reference parameter may be
    // gone by the time the main loop runs it.
    platform::RunLoop::main().post([self, url] { self->importFile(url); });
}

void QViCloudDrive::importFile(const std::string& picked) {
    // The picked file's own name, as one name inside Documents.
    const auto name = CTaskObject::safeFileName(platform::TextUtils::lastPathComponent(picked));
    const std::string wanted = platform::TextUtils::pathByAppendingComponent(
        platform::Container::documentsPath(), name.value_or(std::string()));
    std::string target = newFilePathForCreateFileAtPath(wanted);
    bool copied = false;
    if (name) {
        // A name found free can be taken before the copy starts. Only EEXIST leads to another try;
        // any other error ends the loop at once. Without an acceptable name no copy is tried and
        // the failure alert follows.
        for (int i = 0; i < kCopyTries && !copied; ++i) {
            std::error_code error;
            copied = platform::FileManager::copyItem(picked, target, &error);
            if (copied || error.value() != EEXIST) break;
            // Starts from wanted again, not from target: if report(2).pdf was taken meanwhile, the
            // next name is report(3).pdf and not a second number added to the first.
            target = newFilePathForCreateFileAtPath(wanted);
        }
    }
    // Taken from target rather than wanted, so the alert shows the number the copy may have
    // received.
    const std::string shownName = platform::TextUtils::lastPathComponent(target);
    const auto& bundle = platform::Bundle::mainBundle();
    if (copied) {
        showAlert(platform::Bundle::format(bundle.localizedString("Alert_Message_Cloud_Ok_Key"), shownName), true,
                  target);
    } else {
        showAlert(platform::Bundle::format(bundle.localizedString("Alert_Message_Cloud_Failed_Key"), shownName), false,
                  target);
    }
}

void QViCloudDrive::showAlert(const std::string& message, bool offerToOpen, const std::string& copyPath) {
    const auto& bundle = platform::Bundle::mainBundle();
    auto alert = platform::UIAlertController::alertControllerWithTitle(std::nullopt, message,
                                                                       platform::UIAlertControllerStyle::Alert);
    alert->addAction(platform::UIAlertAction::actionWithTitle(bundle.localizedString("Alert_Button_OK_Key"),
                                                              platform::UIAlertActionStyle::Default));
    if (offerToOpen) {
        // The path is captured by value because the handler runs after showAlert has returned. The
        // defaults are written before the notification goes out, so an observer that reads them at
        // once finds the new path.
        alert->addAction(platform::UIAlertAction::actionWithTitle(
            bundle.localizedString("YES", "Localizable"), platform::UIAlertActionStyle::Default,
            [copyPath](platform::UIAlertAction&) {
                auto& defaults = platform::UserDefaults::standard();
                defaults.setBool(kCopyFileFlagKey, true);
                defaults.setString(kCopyFileNameKey, copyPath);
                platform::NotificationCenter::defaultCenter().postNotificationName(kNotificationFileImported);
            }));
    }
    if (viewController_) viewController_->presentViewController(alert, true);
}
