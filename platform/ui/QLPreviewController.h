#pragma once
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/ui/UIViewController.h"

namespace platform {

class QLPreviewController;
class ScreenDescription;

// Where a preview controller takes its items from. An item is a file, given
// by the path of its file URL.
class QLPreviewControllerDataSource {
public:
    virtual ~QLPreviewControllerDataSource() = default;
    virtual int64_t numberOfPreviewItemsInPreviewController(QLPreviewController& controller) = 0;
    virtual std::string previewControllerPreviewItemAtIndex(QLPreviewController& controller, int64_t index) = 0;
};

class QLPreviewControllerDelegate {
public:
    virtual ~QLPreviewControllerDelegate() = default;
    // Asked before a URL a person opens from inside a preview goes to the
    // system; every URL by default.
    virtual bool previewControllerShouldOpenURLForPreviewItem(QLPreviewController& /*controller*/,
                                                              const std::string& /*url*/,
                                                              const std::string& /*item*/) {
        return true;
    }
};

// The preview service's controller: shows one item of its data source at a
// time. Nothing is rendered; its screen description is the item's name and,
// for a file of the container that reads as UTF-8 text, the first lines of
// it, read once when the item is first shown.
class QLPreviewController : public UIViewController {
public:
    // The answers tests set, held by the current owner.
    struct PreviewAnswers;
    // Whether the service can show a file (`path` is the file URL's path).
    // Our stand-in answers YES for a readable regular file; tests set the
    // answer for an extension instead.
    static bool canPreviewItem(const std::string& path);
    // Tests: the answer for files whose extension is `extension` (compared in
    // lower case); nullopt brings the default answer back. Kept by the
    // current instance owner.
    static void setCanPreviewAnswerForExtension(const std::string& extension, std::optional<bool> answer);

    std::weak_ptr<QLPreviewControllerDataSource> dataSource() const { return dataSource_; }
    void setDataSource(std::weak_ptr<QLPreviewControllerDataSource> dataSource) { dataSource_ = std::move(dataSource); }
    std::weak_ptr<QLPreviewControllerDelegate> delegate() const { return delegate_; }
    void setDelegate(std::weak_ptr<QLPreviewControllerDelegate> delegate) { delegate_ = std::move(delegate); }

    int64_t currentPreviewItemIndex() const { return currentIndex_; }
    void setCurrentPreviewItemIndex(int64_t index) { currentIndex_ = index; }
    // The item at the current index; none when the index lies outside the
    // data source's items.
    std::optional<std::string> currentPreviewItem();

    // A URL opened from inside the preview (a link of the document): handed
    // to the system when the delegate allows it; answers whether it was.
    bool openURLFromPreview(const std::string& url);

    void loadView() override;
    // The current item's name and first lines.
    void describePreview(ScreenDescription& description);

private:
    std::weak_ptr<QLPreviewControllerDataSource> dataSource_;
    // The lines of the item read last: an item is read once, when first
    // shown, so a file swapped for something else afterwards never reaches
    // the screen.
    std::optional<std::string> linesItem_;
    std::vector<std::string> lines_;
    std::weak_ptr<QLPreviewControllerDelegate> delegate_;
    int64_t currentIndex_ = 0;
};

}  // namespace platform
