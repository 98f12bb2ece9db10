#pragma once
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "local/CSkimItem.h"
#include "platform/ui/QLPreviewController.h"
#include "platform/ui/UIGestureRecognizer.h"

class SkimPreviewer;

// What the preview pager tells its owner, the viewer hub.
class CSkimPreviewerDelegate {
public:
    virtual ~CSkimPreviewerDelegate() = default;
    virtual void PreviewItemChanged(SkimPreviewer&) {}
    virtual void PreviewSingleTapped(SkimPreviewer&) {}
    virtual void PreviewDoubleTapped(SkimPreviewer&) {}
};

// The preview pager: the preview service's controller over a list of files,
// its own data source and delegate, moved through on the hub's request. A
// move prepares the target item first and reports the change a little
// later: kPreparedReportDelay after a move to a prepared item,
// kPreparingReportDelay to one being prepared, else kPreparedReportDelay
// after its preparation ended. Main thread, but for the preparations.
class SkimPreviewer : public platform::QLPreviewController,
                      public platform::QLPreviewControllerDataSource,
                      public platform::QLPreviewControllerDelegate,
                      public platform::UIGestureRecognizerDelegate {
public:
    static constexpr double kPreparedReportDelay = 0.1;
    static constexpr double kPreparingReportDelay = 0.3;

    // The items at the index (outside the list: the first one, and nothing
    // is prepared).
    static std::shared_ptr<SkimPreviewer> initWithFilesCurrentIndex(std::vector<std::shared_ptr<CSkimItem>> files,
                                                                    int64_t index);
    static std::shared_ptr<SkimPreviewer> initWithFile(std::shared_ptr<CSkimItem> file);
    static bool isFilePreviewingSupported() { return true; }

    const std::vector<std::shared_ptr<CSkimItem>>& files() const { return files_; }
    std::weak_ptr<CSkimPreviewerDelegate> touchDelegate() const { return touchDelegate_; }
    void setTouchDelegate(std::weak_ptr<CSkimPreviewerDelegate> delegate) { touchDelegate_ = std::move(delegate); }

    // YES when there is an item to move to (the move completes later).
    bool next();
    bool previous();
    bool skipToFile(const std::string& item);
    // The item at the current index; none when that lies outside the list.
    std::shared_ptr<CSkimItem> currentPreviewSkimItem();

    // Each prepares only the one item, unless it is prepared or being prepared.
    void prepareForPreviewRangeItems() { prepareForPreviewRangeItemsAtIndex(currentPreviewItemIndex()); }
    void prepareForPreviewRangeItemsAtIndex(int64_t index);
    void prepareForPreviewRangeItemsAtCenterIndex(int64_t index) { prepareForPreviewRangeItemsAtIndex(index); }
    void cancelAllPrepare();
    void removeAllTempPreviewItems();

    void handleSingleTap(platform::UIGestureRecognizer& recognizer);
    void sendItemChangedMessage();
    // The controller an open-in menu started from a preview belongs to: the hub.
    std::shared_ptr<platform::UIViewController> documentInteractionControllerViewControllerForPreview() const {
        return parentViewController();
    }

    int64_t numberOfPreviewItemsInPreviewController(platform::QLPreviewController&) override {
        return static_cast<int64_t>(files_.size());
    }
    std::string previewControllerPreviewItemAtIndex(platform::QLPreviewController&, int64_t index) override;

    void viewDidAppear(bool animated) override;
    bool shouldAutorotateToInterfaceOrientation(platform::UIInterfaceOrientation) const override { return true; }

private:
    std::shared_ptr<SkimPreviewer> self();
    bool moveTo(int64_t target);
    // Marks the item preparing and prepares it on a thread of its own.
    static void startPreparing(const std::shared_ptr<CSkimItem>& item, std::function<void()> completion);
    void reportItemChangedAfter(double seconds);

    // Where a move goes before it shows: a move waiting for its item's
    // preparation (-1: none). The next move starts from there, so a second
    // move made meanwhile goes one further rather than to the same item.
    int64_t movingTo_ = -1;
    int64_t movingFrom() const { return movingTo_ >= 0 ? movingTo_ : currentPreviewItemIndex(); }

    std::vector<std::shared_ptr<CSkimItem>> files_;
    std::weak_ptr<CSkimPreviewerDelegate> touchDelegate_;
    bool tapAdded_ = false;
};
