/*
 * Gives the progress tab its upload side: section titles, the prompts for empty lists, and access
 * to the upload history. The history stays in the shared task centre, and this class only reads it
 * or asks for its cleanup.
 */
#include "remote/CUploadTaskViewController.h"

#include "platform/services/Bundle.h"

namespace {
std::string uploadTaskLocalized(const std::string& key) { return platform::Bundle::mainBundle().localizedString(key, "InfoPlist"); }
}  // namespace

void CUploadTaskViewController::viewDidLoad() {
    // The base class sets up first; the titles are then filled in only if their views exist.
    CBaseProgressViewController::viewDidLoad();
    if (auto title = runningSectionTitleView()) title->setText(uploadTaskLocalized("Progress_UploadingTitle_Key"));
    if (auto title = finishedSectionTitleView()) title->setText(uploadTaskLocalized("Progress_UploadedTitle_Key"));
    refreshDataSource();
}

std::string CUploadTaskViewController::promptForEmptyRuningTask() const {
    return uploadTaskLocalized("Progress_Cell_EmptyUpload_Key");
}

std::string CUploadTaskViewController::promptForEmptyFinishedTask() const {
    return uploadTaskLocalized("Progress_Cell_EmptyUploadHistory_Key");
}

CTaskCenter::HistoryList CUploadTaskViewController::historyOfDirection() const {
    return CTaskCenter::sharedTaskCenter()->uploadHistoryArr();
}

// Only the given entries are passed on, and to the upload cleanup, so the download history is not
// involved.
void CUploadTaskViewController::cleanupHistoryOfDirection(const CTaskCenter::HistoryList& entries) {
    CTaskCenter::sharedTaskCenter()->cleanupUploadHistory(entries);
}
