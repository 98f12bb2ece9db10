/*
 * Gives the shared progress screen its download side: the section titles, the prompts for empty
 * sections and the download history. The history is held by the shared task center, not here.
 */
#include "remote/CDownloadTaskViewController.h"

#include "platform/services/Bundle.h"

namespace {
std::string downloadTaskLocalized(const std::string& key) { return platform::Bundle::mainBundle().localizedString(key, "InfoPlist"); }
}  // namespace

void CDownloadTaskViewController::viewDidLoad() {
    CBaseProgressViewController::viewDidLoad();
    // Either title view may be null, so each is checked before its text is set.
    if (auto title = runningSectionTitleView()) title->setText(downloadTaskLocalized("Progress_DownloadingTitle_Key"));
    if (auto title = finishedSectionTitleView()) title->setText(downloadTaskLocalized("Progress_DownloadedTitle_Key"));
    refreshDataSource();
}

std::string CDownloadTaskViewController::promptForEmptyRuningTask() const {
    return downloadTaskLocalized("Progress_Cell_EmptyDownload_Key");
}

std::string CDownloadTaskViewController::promptForEmptyFinishedTask() const {
    return downloadTaskLocalized("Progress_Cell_EmptyDownloadHistory_Key");
}

// Must name the same direction as cleanupHistoryOfDirection; otherwise the screen would list one
// history and clean up the other.
CTaskCenter::HistoryList CDownloadTaskViewController::historyOfDirection() const {
    return CTaskCenter::sharedTaskCenter()->downloadHistoryArr();
}

void CDownloadTaskViewController::cleanupHistoryOfDirection(const CTaskCenter::HistoryList& entries) {
    CTaskCenter::sharedTaskCenter()->cleanupDownloadHistory(entries);
}
