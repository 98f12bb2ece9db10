/*
 * Runs website download tasks from start to end report. startTask lists the task and then chooses
 * a path: an FTP task gets a WebSimpleFTPDonwloader that writes straight to the task's cache path,
 * while any other goes to the background session, which fills a temporary file that sessionReply
 * checks and moves to the cache path. Both paths store their transfer as the task's runbody, and
 * cancelTask and taskOfReader depend on finding it there. Progress and end reports of both paths
 * leave through the same inherited threadMainDid calls, with failures going through failWith501
 * first.
 */
#include "connectors/Website/CWebsiteDownloadWrapper.h"
#include "platform/services/ContainerRoot.h"

#include "platform/services/OwnedFolder.h"
#include "platform/services/Bundle.h"
#include "platform/services/Container.h"
#include "platform/services/FileManager.h"
#include "platform/services/HttpCall.h"
#include "platform/services/HttpClient.h"
#include "platform/services/InstanceOwner.h"
#include "platform/services/RunLoop.h"
#include "platform/services/TextUtils.h"
#include "platform/ui/UIApplication.h"
#include "transfer/CTaskCenter.h"
#include "transfer/CWebsiteTaskObject.h"
#include "transfer/TaskErrorCode.h"

#include <atomic>
#include "transfer/CServiceModule.h"

using platform::FileManager;

namespace {

// The fraction done, in single precision as the progress row keeps it; 0
// while the total is unknown.
double fractionOf(uint64_t done, uint64_t total) {
    // An unknown total would otherwise be a division by zero.
    if (total == 0) return 0.0;
    const float fraction = static_cast<float>(done) / static_cast<float>(total);
    // More bytes than announced are capped: 150 of 100 gives 1.5 and is returned as 1.0.
    return fraction > 1.0f ? 1.0 : static_cast<double>(fraction);
}

// A file of tmp/ of its own for each session download; a cancelled one may
// still be writing its own while the next run of the task begins.
std::string sessionTempFile(const std::string& guid, uint64_t number) {
    auto tmp = platform::OwnedFolder::named("tmp");
    tmp->ready();
    // For guid "A" and number 3 the name is "website-A-3.download".
    return tmp->pathOf("website-" + guid + "-" + std::to_string(number) + ".download");
}

}  // namespace

std::shared_ptr<CWebsiteDownloadWrapper> CWebsiteDownloadWrapper::sharedWebDownloader() {
    // The object has to live in a shared_ptr, because later calls use shared_from_this; the
    // Private tag is what its constructor asks for.
    return platform::InstanceOwner::shared<CWebsiteDownloadWrapper>(
        [] { return std::make_shared<CWebsiteDownloadWrapper>(Private{}); });
}

CServiceModule CWebsiteDownloadWrapper::serviceModule() {
    return CWebsiteTaskObject::serviceModule().completedWith(nullptr, [] { return sharedWebDownloader(); });
}

std::string CWebsiteDownloadWrapper::backgroundSessionIdentifier() {
    return platform::Bundle::mainBundle().bundleIdentifier() + ".BackgroundTransfer.BackgroundSession";
}

std::shared_ptr<platform::URLSession> CWebsiteDownloadWrapper::backgroundSession() {
    if (!bgSession_) {
        // The connector owns the session through bgSession_, so the session is handed only a weak
        // reference back; a strong one could keep both alive in a cycle.
        std::weak_ptr<platform::URLSessionDelegate> delegate =
            std::static_pointer_cast<CWebsiteDownloadWrapper>(shared_from_this());
        bgSession_ = platform::URLSession::backgroundSessionWithIdentifier(backgroundSessionIdentifier(), delegate);
    }
    return bgSession_;
}

void CWebsiteDownloadWrapper::URLSessionDidFinishEventsForBackgroundURLSession(platform::URLSession&) {
    auto keeper = std::dynamic_pointer_cast<platform::BackgroundSessionHandlerKeeper>(
        platform::UIApplication::sharedApplication().delegate());
    if (!keeper) return;
    auto handler = keeper->backgroundSessionCompletionHandler();
    if (!handler) return;
    // The local copy keeps the handler callable after the keeper's slot is cleared. Clearing comes
    // before the call, so a further event arriving during it finds no handler and returns above.
    keeper->setBackgroundSessionCompletionHandler(nullptr);
    handler();
}

bool CWebsiteDownloadWrapper::startTask(const std::shared_ptr<CTaskObject>& task) {
    auto website = std::dynamic_pointer_cast<CWebsiteTaskObject>(task);
    if (!website) return false;
    // A missing URL is treated like an empty one.
    const std::string url = website->downloadURL().value_or("");
    if (url.empty()) return false;
    // Only downloads are website tasks that can run.
    if (!task->isDownloadTask()) return false;
    // The refusals stand above this call, so a false return never leaves the task in the running
    // list.
    beginCloudRun(task);
    // In the list before the transfer starts: a failure reported while it
    // starts finds the task.
    addRunningTask(task);
    // The FTP reader opens this path in append mode, so bytes left by an earlier run would end up
    // in front of the new ones.
    const std::string cache = task->stringTaskCachePath();
    // There is no resume: an earlier run's bytes are not continued.
    platform::ContainerRoot::removeItem(cache);
    if (website->isFTPURL()) {
        auto reader = WebSimpleFTPDonwloader::initWithTarget(
            std::static_pointer_cast<CWebsiteDownloadWrapper>(shared_from_this()));
        reader->setTargetPath(cache);
        // The runbody must be set before download: the reader can report a failure from inside
        // that call, and taskOfReader recognises the task only by its runbody.
        website->setRunbody(reader);
        reader->download(url);
    } else {
        startSessionDownload(website, url);
    }
    // An FTP failure raised inside download has its stop report delayed by 0.2 s, so this start
    // report still comes before it.
    threadMainDidBegin(task);
    return true;
}

void CWebsiteDownloadWrapper::startSessionDownload(const std::shared_ptr<CWebsiteTaskObject>& task,
                                                   const std::string& url) {
    // The counter is raised first, so a connector's first session download gets number 1. A task
    // without a GUID uses "task" in the name, and the number alone keeps such files apart.
    const std::string tempFile = sessionTempFile(task->taskGUUID().value_or("task"), ++sessionDownloads_);
    std::weak_ptr<CWebsiteDownloadWrapper> weak = std::static_pointer_cast<CWebsiteDownloadWrapper>(shared_from_this());
    // Progress holds the task weakly and does nothing once it is gone. The reply below captures
    // the task itself, so there is still a task to report on at the end.
    std::weak_ptr<CWebsiteTaskObject> weakTask = task;
    // The job runs on a worker thread, so it captures copies of two strings and touches neither
    // the connector nor the task.
    auto job = [url, tempFile](platform::HttpCall& call) {
        platform::HttpRequest request;
        request.url = url;
        request.allowHttp = true;
        request.allowFtp = true;
        request.downloadFile = tempFile;
        return call.perform(request);
    };
    auto progress = [weak, weakTask](uint64_t written, uint64_t expected) {
        auto self = weak.lock();
        auto task = weakTask.lock();
        if (self && task) self->sessionProgress(task, written, expected);
    };
    auto reply = [weak, task, tempFile](const platform::HttpResponse& response) {
        if (auto self = weak.lock()) {
            self->sessionReply(task, tempFile, response);
        } else {
            // Without a connector nothing would move the file to its cache path, so it is deleted
            // here.
            platform::ContainerRoot::removeItem(tempFile);
        }
    };
    task->setRunbody(backgroundSession()->downloadTask("website download", job, progress, reply));
}

void CWebsiteDownloadWrapper::sessionProgress(const std::shared_ptr<CWebsiteTaskObject>& task, uint64_t written,
                                              uint64_t expected) {
    // Progress may still arrive after a stop was asked for; it must not alter the task's figures
    // any more.
    if (task->checkTaskStatu(CTaskObject::kStatuCancelRequested | CTaskObject::kStatuStopped)) return;
    // With an unknown total the fraction stays 0 while the size still grows: 4096 written of 0
    // expected gives progress 0.0 and current size 4096.
    task->setTaskProgress(fractionOf(written, expected));
    task->setTotalSize(expected);
    task->setCurrentSize(written);
    threadMainDidProgress(task);
}

void CWebsiteDownloadWrapper::sessionReply(const std::shared_ptr<CWebsiteTaskObject>& task, const std::string& tempFile,
                                           const platform::HttpResponse& response) {
    // The task's state counts as well as the response's flag, since a transfer can complete before
    // a cancellation reaches it.
    const bool cancelled = response.canceled ||
                           task->checkTaskStatu(CTaskObject::kStatuCancelRequested | CTaskObject::kStatuStopped);
    auto run = taskRunOf(task);
    if (cancelled || !run || run->ended()) {
        // The cancellation is reported on its own; a late reply changes nothing.
        platform::ContainerRoot::removeItem(tempFile);
        return;
    }
    // Only a successful answer with at least one byte is the file: an error
    // page is not saved in its place.
    // The temporary file reached from the container's root, never a link.
    const auto attributes = platform::ContainerRoot::attributesOfItem(tempFile);
    // A missing file, something other than a regular file and a file of size 0 all count as empty,
    // so even a successful answer without data ends as a failure.
    const bool empty = !attributes || attributes->type != platform::FileType::regular || attributes->size == 0;
    if (!response.ok() || empty) {
        platform::ContainerRoot::removeItem(tempFile);
        failWith501(task, 0);
        return;
    }
    const std::string cache = task->stringTaskCachePath();
    // Clears whatever has appeared at the path since startTask emptied it, and only once the new
    // file has passed its checks.
    platform::ContainerRoot::removeItem(cache);
    if (!platform::ContainerRoot::moveItem(tempFile, cache)) {
        // The next run uses another number and so another name; a file left here would not be
        // overwritten by it.
        platform::ContainerRoot::removeItem(tempFile);
        failWith501(task, 0);
        return;
    }
    threadMainDidFinish(task);
}

bool CWebsiteDownloadWrapper::cancelTask(const std::shared_ptr<CTaskObject>& task) {
    auto website = std::dynamic_pointer_cast<CWebsiteTaskObject>(task);
    if (!website || !website->runbody()) return false;
    // The runbody is either the FTP reader or the session's call; both are cancelled the same way,
    // so the kind of transfer need not be known here.
    cancelCallThenReport(task, website->runbody());
    return true;
}

// ---- the FTP reader's reports

std::shared_ptr<CWebsiteTaskObject> CWebsiteDownloadWrapper::taskOfReader(
    const std::shared_ptr<WebSimpleFTPDonwloader>& reader) const {
    // The match is by pointer identity among running tasks. A report from a reader whose task has
    // ended or has since been given another runbody finds nothing, and the callers then drop it.
    for (const auto& task : runningTasks()) {
        auto website = std::dynamic_pointer_cast<CWebsiteTaskObject>(task);
        if (website && website->checkTaskMode(CTaskObject::kModeDownload) && website->runbody() == reader)
            return website;
    }
    return nullptr;
}

void CWebsiteDownloadWrapper::WebSimpleFTPDonwloaderUpdate(const std::shared_ptr<WebSimpleFTPDonwloader>& reader) {
    auto task = taskOfReader(reader);
    if (!task) return;
    // The reader's counts are signed. Without the clamp a value of -1 would turn into
    // 18446744073709551615 when cast.
    const auto total = static_cast<uint64_t>(std::max<int64_t>(reader->totalBytes(), 0));
    const auto received = static_cast<uint64_t>(std::max<int64_t>(reader->receivedBytes(), 0));
    task->setTaskProgress(fractionOf(received, total));
    task->setTotalSize(total);
    task->setCurrentSize(received);
    threadMainDidProgress(task);
}

void CWebsiteDownloadWrapper::WebSimpleFTPDonwloaderEnd(const std::shared_ptr<WebSimpleFTPDonwloader>& reader) {
    if (auto task = taskOfReader(reader)) threadMainDidFinish(task);
}

void CWebsiteDownloadWrapper::WebSimpleFTPDonwloaderDataDownloadFailed(
    const std::shared_ptr<WebSimpleFTPDonwloader>& reader, const std::string& message) {
    // The message names what went wrong for whoever debugs; the user sees the code.
    (void)message;
    // The delay matters when the reader fails inside startTask: the stop then follows the start
    // report instead of preceding it.
    if (auto task = taskOfReader(reader)) failWith501(task, 0.2);
}

void CWebsiteDownloadWrapper::failWith501(const std::shared_ptr<CTaskObject>& task, double delay) {
    // The code is set at once even when the stop report is delayed, so it is in place by the time
    // threadMainDidStop runs.
    task->setErrorCode(TaskErrorCode::kDownloadFailed);
    if (delay <= 0) {
        threadMainDidStop(task);
    } else {
        later(delay, [this, task] { threadMainDidStop(task); });
    }
}
