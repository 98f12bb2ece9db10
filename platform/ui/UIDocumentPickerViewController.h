#pragma once
#include "platform/ui/UIViewController.h"

#include <memory>
#include <string>
#include <vector>

namespace platform {

class UIDocumentPickerViewController;

// The side of the screen that asked for a document.
class UIDocumentPickerDelegate {
public:
    virtual ~UIDocumentPickerDelegate() = default;
    // url: the local path of the picked document (in import mode a copy the
    // picker made for the receiver).
    virtual void documentPickerDidPickDocumentAtURL(UIDocumentPickerViewController& picker, const std::string& url) {
        (void)picker;
        (void)url;
    }
    virtual void documentPickerWasCancelled(UIDocumentPickerViewController& picker) { (void)picker; }
};

enum class UIDocumentPickerMode : int64_t { Import = 0, Open = 1, ExportToService = 2, MoveToService = 3 };

// The system's document picker, headless: it records the document types and
// mode it was made with, and a test (or the console's pick) picks a file or
// cancels as a user would.
// Either dismisses the picker (animated) and then tells the delegate.
class UIDocumentPickerViewController : public UIViewController {
public:
    UIDocumentPickerViewController(std::vector<std::string> documentTypes, UIDocumentPickerMode mode);

    const std::vector<std::string>& documentTypes() const { return documentTypes_; }
    UIDocumentPickerMode documentPickerMode() const { return mode_; }
    std::weak_ptr<UIDocumentPickerDelegate> delegate() const { return delegate_; }
    void setDelegate(std::weak_ptr<UIDocumentPickerDelegate> delegate) { delegate_ = std::move(delegate); }

    // The user picks the file at the path. In import mode the delegate gets a
    // copy of it in a folder of its own under the container's tmp/. Answers
    // false (and tells nobody) when the path is no readable file or the copy
    // cannot be made.
    bool pickDocumentAtPath(const std::string& path);
    // The user closes the picker without a choice.
    void cancel();

    std::string debugName() const override { return "document picker"; }

protected:
    // Its screen: a line that says what to do and a Cancel button.
    void viewDidLoad() override;

private:
    void dismissThen(std::function<void(UIDocumentPickerDelegate&)> tell);

    std::vector<std::string> documentTypes_;
    UIDocumentPickerMode mode_;
    std::weak_ptr<UIDocumentPickerDelegate> delegate_;
};

}  // namespace platform
