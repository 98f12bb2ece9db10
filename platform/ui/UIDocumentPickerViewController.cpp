/*
 * Plays the part of the document picker: it shows a small screen and turns a pick or a cancel into
 * one delegate call. Both ways end in dismissThen, which closes the picker first if it is
 * presented and then tells the delegate. In import mode a pick is first copied into a fresh
 * folder, and the delegate gets the copy's path; the other modes hand over the path as given.
 */
#include "platform/ui/UIDocumentPickerViewController.h"

#include <fcntl.h>

#include "platform/services/Container.h"
#include "platform/services/FileManager.h"
#include "platform/services/OwnedFolder.h"
#include "platform/services/TextUtils.h"
#include "platform/ui/UIButton.h"
#include "platform/ui/UILabel.h"

namespace platform {

UIDocumentPickerViewController::UIDocumentPickerViewController(std::vector<std::string> documentTypes,
                                                               UIDocumentPickerMode mode)
    : documentTypes_(std::move(documentTypes)), mode_(mode) {}

void UIDocumentPickerViewController::viewDidLoad() {
    auto screen = view();
    screen->setBackgroundColor(Color::whiteColor());
    auto hint = std::make_shared<UILabel>(Rect(10, 60, 300, 30));
    hint->setText(mode_ == UIDocumentPickerMode::Import || mode_ == UIDocumentPickerMode::Open ? "Choose a document"
                                                                                                 : "Choose a place");
    screen->addSubview(hint);
    auto cancelButton = std::make_shared<UIButton>(Rect(10, 20, 80, 30));
    cancelButton->setTitleForState(std::string("Cancel"), UIControlStateNormal);
    // The button's action is held by the controller's own view, so a shared pointer here would
    // form a cycle and keep the picker alive.
    std::weak_ptr<UIViewController> weak = shared_from_this();
    cancelButton->addAction(
        [weak](UIControl&) {
            if (auto self = std::dynamic_pointer_cast<UIDocumentPickerViewController>(weak.lock())) self->cancel();
        },
        UIControlEventTouchUpInside, this);
    screen->addSubview(cancelButton);
}

// The callback holds the picker, which is what keeps the raw this inside tell valid until the
// delegate has been called. The delegate is locked only then, so one that has gone by the end of
// the dismissal is skipped.
void UIDocumentPickerViewController::dismissThen(std::function<void(UIDocumentPickerDelegate&)> tell) {
    auto self = std::static_pointer_cast<UIDocumentPickerViewController>(shared_from_this());
    auto after = [self, tell = std::move(tell)] {
        if (auto receiver = self->delegate_.lock()) tell(*receiver);
    };
    // Without a presenter there is no dismissal to wait for, so the delegate is told at once,
    // before this returns.
    if (presentingViewController()) {
        dismissViewControllerAnimated(true, after);
    } else {
        after();
    }
}

bool UIDocumentPickerViewController::pickDocumentAtPath(const std::string& path) {
    bool isFolder = false;
    // A folder exists too, but only files can be picked.
    if (!FileManager::fileExistsAtPath(path, &isFolder) || isFolder) return false;
    std::string handed = path;
    if (mode_ == UIDocumentPickerMode::Import) {
        // Each pick gets a folder of its own, so the copy keeps the file's
        // name; the inbox is the application's own (a link in its place is
        // set aside).
        auto inbox = OwnedFolder::named("tmp/DocumentPickerInbox");
        const std::string pick = TextUtils::newGUID();
        const std::string name = TextUtils::lastPathComponent(path);
        // The name is checked first, so a refused one leaves no empty folder in the inbox.
        if (!FileManager::isPlainEntryName(name) || !inbox->createFolder(pick)) return false;
        handed = TextUtils::pathByAppendingComponent(inbox->pathOf(pick), name);
        // The copy is made through the pick's folder opened from the inbox's
        // descriptor: no link in tmp/ or the inbox is followed.
        auto folder = inbox->openItem(pick, O_RDONLY | O_DIRECTORY);
        // On failure the new folder is removed again, so a failed pick leaves no partial copy for
        // a later reader, and the picker stays open.
        if (!folder || !FileManager::copyItemAt(path, folder.get(), name)) {
            inbox->removeItem(pick);
            return false;
        }
    }
    // The path is captured by value, since the call may come after this method has returned.
    dismissThen([this, handed](UIDocumentPickerDelegate& receiver) {
        receiver.documentPickerDidPickDocumentAtURL(*this, handed);
    });
    return true;
}

void UIDocumentPickerViewController::cancel() {
    dismissThen([this](UIDocumentPickerDelegate& receiver) { receiver.documentPickerWasCancelled(*this); });
}

}  // namespace platform
