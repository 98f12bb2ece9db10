#pragma once
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "media/ExportTask.h"

class CFileObject;
class CNavigationController;
namespace platform {
class ProgressHUD;
class ProgressHUDDelegate;
class UIAlertViewDelegate;
class UIViewController;
}  // namespace platform

// What the screens that export library items share: the file records of a
// delivered batch, the pending-file queue, the share sheet and the loading
// page shown while an export runs.
class ExportScreenSupport {
public:
    struct Delivery {
        // One record per successful task, in task order.
        std::vector<std::shared_ptr<CFileObject>> files;
        // Empty without failures; else the text of the failure key and the
        // name of each failed file on a line of its own (a copy gone from
        // the export pool before it was delivered: why it was lost).
        std::string failureMessage;
    };
    // Reads a delivered batch (during the delivery call, as receivers must).
    // The records carry the file and exported-copy flags, and the size and
    // modification time of the file when it can be read.
    static Delivery readDelivery(const std::vector<std::shared_ptr<ExportTask>>& tasks,
                                 const std::string& failureKey);
    // Empties the task centre's pending-file queue (deleting exported copies
    // still queued) and queues the records.
    static void queueFiles(const std::vector<std::shared_ptr<CFileObject>>& files);
    // Deletes the records' copies from the export pool and empties the list
    // (the failure alert's Cancel).
    static void deleteExportedCopies(std::vector<std::shared_ptr<CFileObject>>& files);
    // The alert of a delivered batch with failures: the message and Cancel;
    // while some files were made, also the button of `goOnKey` (none when
    // empty), and the alert carries the tag and tells the delegate.
    static void showFailureAlert(const std::string& message, bool someMade, const std::string& goOnKey, int64_t tag,
                                 const std::weak_ptr<platform::UIAlertViewDelegate>& delegate);
    // The share sheet with the records' files, as a popover from the
    // navigation controller's toolbar holder, presented by the screen.
    static void presentShareSheet(platform::UIViewController& screen,
                                  const std::vector<std::shared_ptr<CFileObject>>& files,
                                  const std::shared_ptr<CNavigationController>& nav);
    // How a screen's phone indicator looks and goes: its label, and whether
    // it hides with animation and then leaves its view (the next show makes
    // a new one), telling the delegate.
    struct LoadingLook {
        std::string label;
        bool animatedHide = false;
        std::weak_ptr<platform::ProgressHUDDelegate> delegate;
    };
    // The loading page: on a phone a progress indicator over the navigation
    // controller's view (kept in `hud`), on a pad the framework's full-screen
    // loading view with the home button disabled; the screen's bar buttons
    // are disabled while it shows.
    static void showLoadingPage(platform::UIViewController& screen, std::shared_ptr<platform::ProgressHUD>& hud,
                                bool loading, const LoadingLook& look);
    static void showLoadingPage(platform::UIViewController& screen, std::shared_ptr<platform::ProgressHUD>& hud,
                                bool loading) {
        showLoadingPage(screen, hud, loading, LoadingLook{});
    }
    // The screens' goHome: the shared progress screen in a new navigation
    // controller, presented in the current context over the framework
    // controller.
    static void presentProgressScreen();
    // The screens' end of a mail sheet: the framework controller dismisses
    // what it presents.
    static void dismissFrameworkSheet();
};
