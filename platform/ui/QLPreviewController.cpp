/*
 * Describes one item of a data source as text: the file's name and, when its head reads as UTF-8,
 * its first lines. The root view made in loadView hands description requests back to the
 * controller, which looks the item up afresh each time but keeps the lines until the item's path
 * changes. Whether a file can be previewed is decided apart from this, first by the answers set
 * for extensions and then by the file system.
 */
#include "platform/ui/QLPreviewController.h"

#include <sys/stat.h>
#include <unistd.h>

#include <map>
#include <mutex>

#include "platform/services/Device.h"
#include "platform/services/FileManager.h"
#include "platform/services/InstanceOwner.h"
#include "platform/services/TextUtils.h"
#include "platform/ui/ScreenDescription.h"
#include "platform/ui/TextPreview.h"
#include "platform/ui/UIApplication.h"

namespace platform {

// The answers tests set, by lower-case extension.
struct QLPreviewController::PreviewAnswers {
    std::mutex mutex;
    std::map<std::string, bool> byExtension;
};

bool QLPreviewController::canPreviewItem(const std::string& path) {
    const std::string extension = TextUtils::asciiLowercase(TextUtils::pathExtension(path));
    if (auto answers = InstanceOwner::installed<QLPreviewController::PreviewAnswers>()) {
        std::lock_guard lock(answers->mutex);
        auto it = answers->byExtension.find(extension);
        // A set answer wins over the file itself: with false set for its extension, even a
        // readable file is refused.
        if (it != answers->byExtension.end()) return it->second;
    }
    // A link counts as what it points to.
    struct stat st {};
    // A directory, a broken link or a file the process may not read gives false.
    return ::stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode) && ::access(path.c_str(), R_OK) == 0;
}

void QLPreviewController::setCanPreviewAnswerForExtension(const std::string& extension, std::optional<bool> answer) {
    auto answers = InstanceOwner::shared<QLPreviewController::PreviewAnswers>();
    std::lock_guard lock(answers->mutex);
    const std::string key = TextUtils::asciiLowercase(extension);
    // This tests whether an answer is present, not its value, so an answer of false is stored
    // rather than erased.
    if (answer) answers->byExtension[key] = *answer;
    else answers->byExtension.erase(key);
}

namespace {
// The root view of a preview: describes the controller's current item.
class QLPreviewPageView : public UIView {
public:
    using UIView::UIView;
    void describeSelf(ScreenDescription& description) const override {
        // The cast gives null when the view has no controller of this class, and nothing is
        // described then.
        if (auto* controller = dynamic_cast<QLPreviewController*>(viewControllerPointer())) {
            controller->describePreview(description);
        }
    }
};
}  // namespace

std::optional<std::string> QLPreviewController::currentPreviewItem() {
    auto source = dataSource_.lock();
    // The setter takes any index and the source's count may change, so the range is checked on
    // each call. With 3 items, -1 and 3 both give none.
    if (!source || currentIndex_ < 0 || currentIndex_ >= source->numberOfPreviewItemsInPreviewController(*this)) {
        return std::nullopt;
    }
    return source->previewControllerPreviewItemAtIndex(*this, currentIndex_);
}

bool QLPreviewController::openURLFromPreview(const std::string& url) {
    // Checked first, so the delegate is asked only about web and mail links.
    if (!UIApplication::isWebOrMailLink(url)) return false;
    // With no current item the delegate is still asked, with an empty item.
    const std::string item = currentPreviewItem().value_or(std::string());
    auto delegate = delegate_.lock();
    if (delegate && !delegate->previewControllerShouldOpenURLForPreviewItem(*this, url, item)) return false;
    return UIApplication::sharedApplication().openURL(url);
}

void QLPreviewController::loadView() {
    auto& device = Device::currentDevice();
    auto view = std::make_shared<QLPreviewPageView>(Rect(0, 0, device.screenWidth(), device.screenHeight()));
    view->setAutoresizingMask(UIViewAutoresizingFlexibleWidth | UIViewAutoresizingFlexibleHeight);
    setView(std::move(view));
}

void QLPreviewController::describePreview(ScreenDescription& description) {
    auto item = currentPreviewItem();
    if (!item) return;
    ScreenElement name;
    name.kind = ScreenElementKind::Label;
    name.text = "preview: " + TextUtils::lastPathComponent(*item);
    name.view = view();
    description.add(std::move(name));
    // linesItem_ starts out empty, so the first item differs from it and is read.
    if (linesItem_ != item) {
        // Noted before the read, so a file that can't be read or isn't text keeps no lines and
        // isn't tried again at the next description.
        linesItem_ = item;
        lines_.clear();
        // Only what lies inside the container, as the file is opened.
        if (auto head = FileManager::readContainedFileHead(*item, TextPreview::kHeadBytes)) {
            // The view borrows head's bytes, so the lines must be taken while head is in scope.
            const std::string_view text(reinterpret_cast<const char*>(head->data()), head->size());
            if (TextPreview::isUTF8TextHead(text)) lines_ = TextPreview::firstLines(text);
        }
    }
    for (const auto& line : lines_) {
        ScreenElement e;
        e.kind = ScreenElementKind::Label;
        e.text = line;
        description.add(std::move(e));
    }
}

}  // namespace platform
