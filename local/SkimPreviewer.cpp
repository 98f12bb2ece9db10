/*
 * Pages through a list of files, preparing each on a worker thread before a move shows it. Moves
 * go through moveTo, which either switches at once or records the target in movingTo_ and lets the
 * preparation's completion switch later; both paths end in a delayed report to the touch delegate.
 * Make a pager through the init functions, since they set it as its own data source and delegate
 * and its methods need a shared_ptr owner. The list is not changed after that, so an index stays
 * tied to its file.
 */
#include "local/SkimPreviewer.h"
#include "platform/services/ContainerRoot.h"

#include "platform/services/FileManager.h"
#include "platform/services/MainThread.h"
#include "platform/services/RunLoop.h"
#include "platform/services/WorkerThread.h"
#include "platform/ui/UITapGestureRecognizer.h"
#include "platform/ui/UIView.h"

using namespace platform;

std::shared_ptr<SkimPreviewer> SkimPreviewer::initWithFilesCurrentIndex(std::vector<std::shared_ptr<CSkimItem>> files,
                                                                        int64_t index) {
    auto previewer = std::make_shared<SkimPreviewer>();
    // The list goes in first, because the preparation below and the range check both measure the
    // index against it.
    previewer->files_ = std::move(files);
    previewer->setDataSource(std::weak_ptr<QLPreviewControllerDataSource>(previewer));
    previewer->setDelegate(std::weak_ptr<QLPreviewControllerDelegate>(previewer));
    previewer->prepareForPreviewRangeItemsAtIndex(index);
    const bool inside = index >= 0 && index < static_cast<int64_t>(previewer->files_.size());
    previewer->setCurrentPreviewItemIndex(inside ? index : 0);
    return previewer;
}

std::shared_ptr<SkimPreviewer> SkimPreviewer::initWithFile(std::shared_ptr<CSkimItem> file) {
    return initWithFilesCurrentIndex({std::move(file)}, 0);
}

// Needs a shared_ptr that already owns the pager, so it cannot be used in the constructor or
// destructor.
std::shared_ptr<SkimPreviewer> SkimPreviewer::self() {
    return std::static_pointer_cast<SkimPreviewer>(shared_from_this());
}

std::string SkimPreviewer::previewControllerPreviewItemAtIndex(QLPreviewController&, int64_t index) {
    QUILL_MAIN_THREAD("SkimPreviewer");
    if (index < 0 || index >= static_cast<int64_t>(files_.size())) return std::string();
    return files_[static_cast<size_t>(index)]->item();
}

std::shared_ptr<CSkimItem> SkimPreviewer::currentPreviewSkimItem() {
    QUILL_MAIN_THREAD("SkimPreviewer");
    // While a move waits for its preparation this is still the item on show, not the move's
    // target.
    const int64_t index = currentPreviewItemIndex();
    if (index < 0 || index >= static_cast<int64_t>(files_.size())) return nullptr;
    return files_[static_cast<size_t>(index)];
}

// ---- preparation ----

void SkimPreviewer::startPreparing(const std::shared_ptr<CSkimItem>& item, std::function<void()> completion) {
    // Marked before the thread starts, so that another request on the main thread sees the tag and
    // does not start a second preparation.
    item->setTagPreparing(true);
    // The thread shares ownership of the item, which therefore outlives the pager if the
    // preparation runs longer.
    WorkerThread::detachNewThread("preview preparation", [item, completion = std::move(completion)]() mutable {
        item->prepareTempItemForPreview(std::move(completion));
    });
}

void SkimPreviewer::prepareForPreviewRangeItemsAtIndex(int64_t index) {
    QUILL_MAIN_THREAD("SkimPreviewer");
    if (index < 0 || index >= static_cast<int64_t>(files_.size())) return;
    const auto& item = files_[static_cast<size_t>(index)];
    if (item->tagPrepared() || item->tagPreparing()) return;
    // No completion: this only gets the item ready and leaves the shown index alone.
    startPreparing(item, nullptr);
}

void SkimPreviewer::cancelAllPrepare() {
    QUILL_MAIN_THREAD("SkimPreviewer");
    // movingTo_ is left as it is, since a waiting move is still finished by its preparation's
    // completion.
    for (const auto& item : files_) {
        if (item->tagPreparing()) item->cancelPreparing();
    }
}

void SkimPreviewer::removeAllTempPreviewItems() {
    QUILL_MAIN_THREAD("SkimPreviewer");
    for (const auto& item : files_) {
        if (!item->tmpItem()) continue;
        platform::ContainerRoot::removeItem(*item->tmpItem());
        // Forgetting the path makes a repeated call skip the item.
        item->setTmpItem(std::nullopt);
    }
}

// ---- moving ----

bool SkimPreviewer::next() { return moveTo(movingFrom() + 1); }

// At index 0 the target is -1, which moveTo refuses with false.
bool SkimPreviewer::previous() { return moveTo(movingFrom() - 1); }

bool SkimPreviewer::skipToFile(const std::string& item) {
    QUILL_MAIN_THREAD("SkimPreviewer");
    for (size_t i = 0; i < files_.size(); ++i) {
        // If several files have the same item, the first one wins.
        if (files_[i]->item() == item) return moveTo(static_cast<int64_t>(i));
    }
    return false;
}

bool SkimPreviewer::moveTo(int64_t target) {
    // A refused move returns before movingTo_ is touched, so a move already waiting still goes
    // ahead.
    if (target < 0 || target >= static_cast<int64_t>(files_.size())) return false;
    const auto& item = files_[static_cast<size_t>(target)];
    if (item->tagPrepared() || item->tagPreparing()) {
        // Dropping the waiting target keeps an older preparation, when it ends, from pulling the
        // pager away from the item shown here.
        movingTo_ = -1;
        setCurrentPreviewItemIndex(target);
        reportItemChangedAfter(item->tagPrepared() ? kPreparedReportDelay : kPreparingReportDelay);
        return true;
    }
    // Shown once prepared; a preparation that was cancelled meanwhile still
    // ends here, so the move is never lost. A later move made before this
    // one shows takes its place.
    std::weak_ptr<SkimPreviewer> weak = self();
    // Set before the preparation starts, because the completion compares its target with this
    // value.
    movingTo_ = target;
    startPreparing(item, [weak, target] {
        auto s = weak.lock();
        // From index 2, two quick calls to next on unprepared files ask for 3 and then 4.
        // movingTo_ is then 4, so the completion for 3 returns here and the one for 4 shows its
        // item.
        if (!s || s->movingTo_ != target) return;
        s->movingTo_ = -1;
        s->setCurrentPreviewItemIndex(target);
        s->reportItemChangedAfter(kPreparedReportDelay);
    });
    return true;
}

void SkimPreviewer::reportItemChangedAfter(double seconds) {
    std::weak_ptr<SkimPreviewer> weak = self();
    // The pager is looked up again when the delay ends, and nothing is reported if it has gone.
    RunLoop::main().performAfterDelay(self(), seconds, [weak] {
        if (auto s = weak.lock()) s->sendItemChangedMessage();
    });
}

void SkimPreviewer::sendItemChangedMessage() {
    QUILL_MAIN_THREAD("SkimPreviewer");
    if (auto delegate = touchDelegate_.lock()) delegate->PreviewItemChanged(*this);
}

// ---- taps ----

void SkimPreviewer::viewDidAppear(bool animated) {
    QUILL_MAIN_THREAD("SkimPreviewer");
    QLPreviewController::viewDidAppear(animated);
    // One recogniser, however often the view appears.
    if (tapAdded_) return;
    tapAdded_ = true;
    auto tap = std::make_shared<UITapGestureRecognizer>();
    tap->setNumberOfTapsRequired(1);
    tap->setNumberOfTouchesRequired(1);
    tap->addTarget(self(), &SkimPreviewer::handleSingleTap);
    tap->setDelegate(std::weak_ptr<UIGestureRecognizerDelegate>(self()));
    view()->addGestureRecognizer(tap);
}

void SkimPreviewer::handleSingleTap(UIGestureRecognizer& recognizer) {
    QUILL_MAIN_THREAD("SkimPreviewer");
    // Other states of the recogniser are ignored, so the delegate hears of a tap when it has
    // ended.
    if (recognizer.state() != UIGestureRecognizerState::Ended) return;
    if (auto delegate = touchDelegate_.lock()) delegate->PreviewSingleTapped(*this);
}
