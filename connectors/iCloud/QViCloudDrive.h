#pragma once
#include "platform/ui/UIDocumentPickerViewController.h"

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace platform {
class UIViewController;
}

// Imports a file from iCloud Drive (or any document provider of the system's
// document picker) into Documents, and offers to show it. Main thread.
class QViCloudDrive : public platform::UIDocumentPickerDelegate {
public:
    // Posted once the user asks to see the file just imported.
    static constexpr const char* kNotificationFileImported = "NotificationFileImported";
    // User-defaults keys the local file browser reads.
    static constexpr const char* kCopyFileFlagKey = "CopyFileFlag";
    static constexpr const char* kCopyFileNameKey = "COPYFileName";

    static std::shared_ptr<QViCloudDrive> sharedQViCloudDrive();
    // Keeps the screen (the result alerts go there) and presents the
    // document picker from it, in import mode for the application's document
    // types.
    static void showQViCloudDriveInView(const std::shared_ptr<platform::UIViewController>& viewController);
    // The type identifiers of the "QVDocumentTypes" resource: every
    // "LSItemContentTypes" entry of its "CFBundleDocumentTypes", in file order;
    // empty when the list or its keys are missing.
    static std::vector<std::string> readQVDocumentTypesPlist();

    // The import: the picked file is copied into Documents under a free name
    // (on the main queue), and an alert tells how it went.
    void documentPickerDidPickDocumentAtURL(platform::UIDocumentPickerViewController& picker,
                                            const std::string& url) override;
    void documentPickerWasCancelled(platform::UIDocumentPickerViewController& picker) override { (void)picker; }

    // The path itself when nothing is there, else "name(2).ext", "name(3).ext", ...
    static std::string newFilePathForCreateFileAtPath(const std::string& path);
    // True when something is at the path; otherwise whether the folder (with
    // its parents) could be made.
    static bool createFolderIfNotExisting(const std::string& path);

    std::shared_ptr<platform::UIViewController> viewController() const { return viewController_; }

    struct Private {
        explicit Private() = default;
    };
    explicit QViCloudDrive(Private) {}

private:
    void importFile(const std::string& picked);
    void showAlert(const std::string& message, bool offerToOpen, const std::string& copyPath);

    std::shared_ptr<platform::UIViewController> viewController_;
};
