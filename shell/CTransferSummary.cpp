/*
 * Copies the task centre's counts into a small value and turns them into a bar fraction and a
 * localized caption. The centre is asked only in current; barProgress and caption work from the
 * copied numbers, so a caller should take a new summary to see progress.
 */
#include "shell/CTransferSummary.h"

#include "platform/services/Bundle.h"
#include "transfer/CTaskCenter.h"

CTransferSummary CTransferSummary::current() {
    CTransferSummary summary;
    CTaskCenter::sharedTaskCenter()->getTransferringTaskCountTotalTaskCountInRunProgressProgress(
        summary.running_, summary.total_, summary.progress_);
    auto center = CTaskCenter::sharedTaskCenter();
    summary.reading_ = center->isLoadingSavedTasks();
    // Outside of reading the number stays 0, and caption does not use it.
    if (summary.reading_) summary.readSoFar_ = static_cast<int64_t>(center->savedTasksListedSoFar());
    return summary;
}

float CTransferSummary::barProgress() const {
    // 2 running of 5 gives 0.4. With equal counts, zero included, the centre's own progress is
    // used and nothing is divided.
    if (total_ > running_) return static_cast<float>(running_) / static_cast<float>(total_);
    return progress_;
}

std::string CTransferSummary::caption() const {
    const auto& bundle = platform::Bundle::mainBundle();
    if (reading_) {
        return platform::Bundle::format(bundle.localizedString("RootView_Progress_Reading_Saved_Key"), readSoFar_);
    }
    if (total_ > running_) {
        return platform::Bundle::format(bundle.localizedString("RootView_Progress_Transfer_Of_Items_Key"), running_,
                                        total_);
    }
    // One transfer reads in the singular.
    const char* key = total_ == 1 ? "RootView_Progress_Transfer_Item_Key" : "RootView_Progress_Transfer_Items_Key";
    return platform::Bundle::format(bundle.localizedString(key), total_);
}
