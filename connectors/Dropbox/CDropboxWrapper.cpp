/*
 * Turns task objects into Dropbox requests, and the replies into task states and browser
 * callbacks. A transfer enters through startTask, which picks the download or upload steps; the
 * client's progress and reply then come back to transferProgress and transferReply, which schedule
 * the report of how the run goes or ends. The folder operations call beginBrowse, send their
 * request and answer a weakly held browser, so a closed screen gets no call. A listing runs page
 * by page: a worker builds the records, the main thread gathers them in fileArr_, and the
 * listing's number tells current replies from outdated ones.
 */
#include "connectors/Dropbox/CDropboxWrapper.h"

#include "connectors/Http/CCloudApiResult.h"
#include "connectors/Http/CCloudDeleteFanOut.h"
#include "core/CFileObject.h"
#include "platform/services/InstanceOwner.h"
#include "platform/services/NotificationCenter.h"
#include "platform/services/RunLoop.h"
#include "platform/ui/UIApplication.h"
#include "transfer/CDropBoxTaskObject.h"
#include "transfer/CTaskCenter.h"
#include "transfer/TaskErrorCode.h"

#include <cstdio>
#include <ctime>
#include "transfer/CServiceModule.h"

namespace {

// "2026-01-02T03:04:05Z" as seconds since 1970.
std::optional<int64_t> serviceSeconds(const std::string& text) {
    std::tm parts{};
    char zone = 0;
    // All seven conversions must succeed and the last character read must be Z. A date with a
    // fraction ("...04:05.5Z") leaves '.' in zone and one with an offset leaves '+' or '-', so
    // both give no value.
    if (std::sscanf(text.c_str(), "%4d-%2d-%2dT%2d:%2d:%2d%c", &parts.tm_year, &parts.tm_mon, &parts.tm_mday,
                    &parts.tm_hour, &parts.tm_min, &parts.tm_sec, &zone) != 7 ||
        zone != 'Z') {
        return std::nullopt;
    }
    // std::tm counts years from 1900 and months from 0, so 2026-01 becomes 126 and 0. timegm then
    // reads the parts as UTC, where mktime would apply the machine's time zone.
    parts.tm_year -= 1900;
    parts.tm_mon -= 1;
    return static_cast<int64_t>(timegm(&parts));
}

// "/a/b.txt" gives "/a"; "/b.txt" gives "/", as does a path with no slash, so the result is never
// empty.
std::string parentPath(const std::string& path) {
    auto slash = path.find_last_of('/');
    if (slash == std::string::npos || slash == 0) return "/";
    return path.substr(0, slash);
}

// Adds a slash only where one is lacking: "/a" and "x" give "/a/x", "/" and "x" give "/x", and an
// empty folder counts as the root.
std::string joinPath(std::string folder, const std::string& name) {
    if (folder.empty() || folder.back() != '/') folder.push_back('/');
    folder.append(name);
    return folder;
}

}  // namespace

// The connector has to be owned by a shared_ptr, because loadFolderTarget calls shared_from_this.
std::shared_ptr<CDropboxWrapper> CDropboxWrapper::shareDropBox() {
    return platform::InstanceOwner::shared<CDropboxWrapper>([] { return std::make_shared<CDropboxWrapper>(Private{}); });
}

CServiceModule CDropboxWrapper::serviceModule() {
    // The connector is handed over as a function, so describing the service does not itself create
    // it; that happens when the function is called.
    return CDropBoxTaskObject::serviceModule().completedWith(nullptr, [] { return shareDropBox(); });
}

CDropboxClient* CDropboxWrapper::restClient() const {
    CDropboxClient& client = CDropboxClient::shared();
    // The pointer is borrowed from the shared client and must not be deleted. Sign-in is tested at
    // each call, so a pointer kept from earlier says nothing about the present state.
    return client.isSignedIn() ? &client : nullptr;
}

void CDropboxWrapper::loginFromController(const std::shared_ptr<platform::UIViewController>& controller) {
    (void)controller;
    const std::string url = CDropboxClient::shared().beginAuthorization();
    if (!url.empty()) platform::UIApplication::sharedApplication().openURL(url);
}

bool CDropboxWrapper::handleOpenURL(const std::string& url) {
    // The returned bool only says whether the URL was this client's redirect. The outcome arrives
    // later in the callback, and a failed sign-in posts no notification.
    return CDropboxClient::shared().handleRedirectURLCompletion(url, [](bool signedIn) {
        if (signedIn) platform::NotificationCenter::defaultCenter().postNotificationName(kNotificationLoginDropbox);
    });
}

void CDropboxWrapper::logOut() { CDropboxClient::shared().unlinkAll(); }

// ---- transfers

bool CDropboxWrapper::startTask(const std::shared_ptr<CTaskObject>& task) {
    auto dropboxTask = std::dynamic_pointer_cast<CDropBoxTaskObject>(task);
    // The cast yields null both for a null task and for a task of another service, so `task` can
    // be dereferenced from here on.
    if (!dropboxTask || !dropboxTask->taskGUUID()) return false;
    // Signed out: refused, so the task waits instead of running with no request.
    if (!restClient()) return false;
    if (!task->transferDirection()) return false;
    // All refusals come before this line, so a task that is turned down has not had a run begun
    // and is not among the running ones.
    beginCloudRun(task);
    if (task->isDownloadTask()) {
        downloadSteps(dropboxTask);
    } else {
        uploadSteps(dropboxTask);
    }
    // The steps above report an end of the run through later(), so the task is registered and its
    // begin reported before any such end reaches the main thread.
    addRunningTask(task);
    threadMainDidBegin(task);
    return true;
}

void CDropboxWrapper::downloadSteps(const std::shared_ptr<CDropBoxTaskObject>& task) {
    // The content is written to the task's cache path. The reply is bound with batch false and no
    // local name, since a plain ok is enough to finish a download.
    auto call = CDropboxClient::shared().download(task->downloadFilePathWithName().value_or(""),
                                                  task->stringTaskCachePath(),
                                                  progressTo(task, &CDropboxWrapper::transferProgress, 0.1),
                                                  replyTo(task, &CDropboxWrapper::transferReply, false, std::string()));
    // The request object is kept on the task because cancelTask reaches the running request
    // through it.
    task->setTask(call);
}

void CDropboxWrapper::uploadSteps(const std::shared_ptr<CDropBoxTaskObject>& task) {
    std::string folder = task->targetDropboxFolder().value_or("");
    const std::string target = joinPath(folder, task->localFileName().value_or(""));
    // A file that cannot be sent ends its run failed a moment later.
    bool refused = false;
    const auto source = openUploadSource(task, 0.2, &refused);
    if (!source) {
        // The stop is scheduled here only while `refused` is still false; when openUploadSource
        // has set it, nothing further is reported from this method.
        if (!refused) later(0.2, [this, task] { threadMainDidStop(task); });
        return;
    }
    const std::string localFile = source->name;
    // The threshold is 150 MiB and is inclusive. At the default chunk size of 8 MiB, a file of
    // exactly that size makes 19 chunks, the last one of 6 MiB.
    const bool bulk = task->totalSize() >= kBulkUploadThreshold;
    const double progressDelay = bulk ? 0.1 : 0.2;
    auto progress = progressTo(task, &CDropboxWrapper::transferProgress, progressDelay);
    auto reply = replyTo(task, &CDropboxWrapper::transferReply, bulk, localFile);
    CDropboxClient::Call call;
    if (bulk) {
        task->setIsBulkUpload(true);
        // The session call takes the local file first and the target second, while the plain
        // upload below takes them the other way round. Both are strings, so the compiler would not
        // notice a swap.
        call = CDropboxClient::shared().uploadSessionBatch(localFile, target, progress, reply);
    } else {
        call = CDropboxClient::shared().upload(target, localFile, progress, reply);
    }
    task->setTask(call);
}

void CDropboxWrapper::transferProgress(const std::shared_ptr<CDropBoxTaskObject>& task, uint64_t done, uint64_t total,
                                       double delay) {
    // Progress already on its way when the task was cancelled or stopped is dropped, so it cannot
    // change the figures of a run that is over.
    if (task->checkTaskStatu(CTaskObject::kStatuCancelRequested | CTaskObject::kStatuStopped)) return;
    // An unknown or zero total leaves the fraction at 0 rather than infinite.
    double fraction = total > 0 ? static_cast<double>(static_cast<float>(done) / static_cast<float>(total)) : 0.0;
    // A count beyond the announced total is held at full: 105 of 100 bytes would otherwise show as
    // 1.05.
    if (fraction > 1.0) fraction = 1.0;
    // The figures change at once and only the report waits for `delay`.
    task->setTaskProgress(fraction);
    task->setCurrentSize(done);
    later(delay, [this, task] { threadMainDidProgress(task); });
}

void CDropboxWrapper::transferReply(const std::shared_ptr<CDropBoxTaskObject>& task,
                                    const CDropboxClient::Result& result, bool batch, const std::string& localFile) {
    (void)localFile;
    // The cancellation has been reported already.
    if (task->checkTaskStatu(CTaskObject::kStatuCancelRequested | CTaskObject::kStatuStopped)) return;
    if (result.ok) {
        // For a download or a single upload the request's own success settles the matter. A batch
        // can be answered successfully while its entry failed, so the entry has to be looked at
        // below.
        if (!batch) {
            later(0.2, [this, task] { threadMainDidFinish(task); });
            return;
        }
        // The batch holds one entry: the file sent.
        bool success = false;
        const auto* entries = CCloudApiResult::arrayField(result.value, "entries");
        // A missing list, or one with any number of entries other than one, leaves `success` false
        // and the task ends as stopped.
        if (entries && entries->size() == 1) {
            // stringField gives an optional, so an entry without a tag simply compares unequal and
            // counts as failed.
            success = CCloudApiResult::stringField((*entries)[0], ".tag") == std::optional<std::string>("success");
        }
        if (success) {
            later(0.1, [this, task] { threadMainDidFinish(task); });
        } else {
            later(0.1, [this, task] { threadMainDidStop(task); });
        }
        return;
    }
    // Tested ahead of the failure path, so a request that ended as cancelled while the task
    // carried no such flag is reported as a cancellation and not as a failure.
    if (result.canceled) {
        later(0.2, [this, task] { threadMainDidCancel(task); });
        return;
    }
    // Reported before the stop is scheduled; the run still ends through the same stop as other
    // failures.
    if (result.linkLeadsOutside) reportUploadLeadingOutside(task);
    // A failed transfer keeps the task's error code.
    later(batch ? 0.1 : 0.2, [this, task] { threadMainDidStop(task); });
}

bool CDropboxWrapper::cancelTask(const std::shared_ptr<CTaskObject>& task) {
    auto dropboxTask = std::dynamic_pointer_cast<CDropBoxTaskObject>(task);
    // A task of another service, or null, gives false before its request is asked for.
    return dropboxTask && cancelTransfer(task, dropboxTask->task(), dropboxTask->task());
}

// ---- browse operations

std::shared_ptr<CFileObject> CDropboxWrapper::fileObjectWithMetadata(const nlohmann::json& metadata,
                                                                     bool modifiedNow) {
    auto record = std::make_shared<CFileObject>();
    record->setStringFileName(CCloudApiResult::stringField(metadata, "name"));
    record->setStringFilePath(CCloudApiResult::stringField(metadata, "path_display"));
    // Whatever is not tagged "file" becomes a folder, including metadata with no tag at all.
    const bool isFile = CCloudApiResult::stringField(metadata, ".tag") == std::optional<std::string>("file");
    if (isFile) {
        record->setFileFlag(CFileObject::kFlagFile);
        auto size = metadata.find("size");
        // The JSON library stores parsed non-negative integers as unsigned, so a negative,
        // fractional or textual size is ignored and the record's size stays unset.
        if (size != metadata.end() && size->is_number_unsigned()) {
            // Capped before the cast, as a value above INT64_MAX would turn negative.
            record->setFileSize(static_cast<int64_t>(std::min<uint64_t>(size->get<uint64_t>(), INT64_MAX)));
        }
    } else {
        record->setFileFlag(CFileObject::kFlagFolder);
    }
    // The present time takes precedence over the service's date. Without it only files get a time,
    // and a date serviceSeconds cannot read leaves the time unset.
    if (modifiedNow) {
        record->setModifyTimeWithDate(platform::Date::now());
    } else if (isFile) {
        if (auto text = CCloudApiResult::stringField(metadata, "client_modified")) {
            if (auto seconds = serviceSeconds(*text)) record->setModifyTimeWithGMT(*seconds);
        }
    }
    return record;
}

bool CDropboxWrapper::startGetListWithControllerTaskItem(const Browser& controller, const Task& task) {
    // Runs before the checks, so the browser and task are handed to beginBrowse even when the call
    // then returns false.
    beginBrowse(controller, task);
    if (!task) return false;
    auto folder = task->targetDropboxFolder();
    // The root has to be given as "/"; an empty path is refused here, although that is the form
    // the root takes in the request itself.
    if (!folder || folder->empty()) return false;
    // Records and page bounds start afresh together with the new listing number. As this all
    // happens in one go on the main thread, no reply of the previous listing can add its records
    // in between.
    fileArr_.clear();
    listingGuard_ = CCloudListingGuard();
    loadFolderTarget(std::nullopt, controller, task, beginListing());
    return true;
}

// Called from the digest on a request's worker, so it is static and must not touch the connector's
// members.
CDropboxWrapper::FileArray CDropboxWrapper::loadMetaData(const nlohmann::json& entries) {
    FileArray records;
    records.reserve(entries.size());
    for (const auto& entry : entries) {
        if (entry.is_object()) records.push_back(fileObjectWithMetadata(entry, false));
    }
    return records;
}

void CDropboxWrapper::listingFailed(const std::weak_ptr<CDropboxBasedFileOperationDelegate>& browser,
                                    const Task& task, uint64_t code) {
    task->setErrorCode(code);
    // Pages gathered so far are thrown away, so the browser never takes part of a folder for the
    // whole. A null list means failure; an empty folder arrives as an empty list.
    fileArr_.clear();
    if (auto receiver = browser.lock()) receiver->didGotListFilesAtTask(nullptr, task);
}

namespace {

// One page of a listing as its request's worker read it: the records of its
// entries, and where the listing goes on.
struct DropboxListingPage {
    // False when the answer held no list of entries.
    bool usable = false;
    // Counts the entries as received, including those loadMetaData skips: 100 entries of which 2
    // are not objects give 98 records but still 100 here. This is the number the listing guard is
    // told.
    size_t entries = 0;
    CDropboxWrapper::FileArray records;
    bool hasMore = false;
    std::optional<std::string> cursor;
};

}  // namespace

void CDropboxWrapper::loadFolderTarget(const std::optional<std::string>& cursor,
                                       const std::weak_ptr<CDropboxBasedFileOperationDelegate>& browser,
                                       const Task& task, uint64_t listing) {
    // Held weakly so that a request under way does not keep the connector alive.
    std::weak_ptr<CDropboxWrapper> weak = std::static_pointer_cast<CDropboxWrapper>(shared_from_this());
    const bool first = !cursor;
    // Made on the worker, read by the reply on the main thread after it.
    auto page = std::make_shared<DropboxListingPage>();
    auto digest = [page](CDropboxClient::Result& result) {
        const auto* entries = CCloudApiResult::arrayField(result.value, "entries");
        // Leaves `usable` false, which the reply turns into a failed listing.
        if (!entries) return;
        page->usable = true;
        page->entries = entries->size();
        page->records = loadMetaData(*entries);
        auto more = result.value.find("has_more");
        // A missing or non-boolean "has_more" is taken as the end of the listing.
        page->hasMore = more != result.value.end() && more->is_boolean() && more->get<bool>();
        page->cursor = CCloudApiResult::stringField(result.value, "cursor");
        // The answer's text has served: it is let go here, not on the main thread.
        result.value = nlohmann::json();
    };
    auto reply = [weak, browser, task, listing, first, page](const CDropboxClient::Result& result) {
        auto self = weak.lock();
        // A reply of a listing that a newer one replaced belongs to a screen
        // that no longer shows: dropped.
        if (!self || !self->isCurrentListing(listing)) return;
        if (!result.ok) {
            self->listingFailed(browser, task,
                                first && result.authorizationError ? TaskErrorCode::kAuthFailed : TaskErrorCode::kList);
            return;
        }
        if (!page->usable) {
            self->listingFailed(browser, task, TaskErrorCode::kList);
            return;
        }
        // The records are moved out of the page, which is possible because this reply is their
        // only reader once the digest has finished.
        self->fileArr_.insert(self->fileArr_.end(), std::make_move_iterator(page->records.begin()),
                              std::make_move_iterator(page->records.end()));
        page->records = FileArray();
        const bool hasMore = page->hasMore;
        const auto& next = page->cursor;
        // A page that announces more but brings no cursor cannot be continued, so the listing
        // fails. That test has to stay first: it guarantees that `*next` holds a value when
        // pageDone is given the cursor. The last page passes an empty string, and a true from
        // pageDone fails the listing too.
        if ((hasMore && (!next || next->empty())) ||
            self->listingGuard_.pageDone(page->entries, hasMore ? *next : std::string())) {
            self->listingFailed(browser, task, TaskErrorCode::kList);
            return;
        }
        if (hasMore) {
            // `next` refers into `page`, which this lambda keeps alive during the call. The same
            // listing number is passed on, so a newer listing also ends this chain of pages.
            self->loadFolderTarget(next, browser, task, listing);
            return;
        }
        // The browser gets its own copy of the list, so clearing fileArr_ for the next listing
        // does not empty what is on screen. The records themselves are shared.
        auto list = std::make_shared<FileArray>(self->fileArr_);
        if (auto receiver = browser.lock()) receiver->didGotListFilesAtTask(list, task);
    };
    if (cursor) {
        CDropboxClient::shared().listFolderContinue(*cursor, std::move(reply), std::move(digest));
    } else {
        const std::string folder = task->targetDropboxFolder().value_or("");
        // Dropbox names the root folder with an empty path, not with "/".
        CDropboxClient::shared().listFolder(folder == "/" ? std::string() : folder, std::move(reply),
                                            std::move(digest));
    }
}

bool CDropboxWrapper::startRenameFileWithControllerTaskItem(const Browser& controller, const Task& task) {
    beginBrowse(controller, task);
    if (!task) return false;
    std::weak_ptr<CDropboxBasedFileOperationDelegate> browser = controller;
    auto reply = [browser, task](const CDropboxClient::Result& result) {
        // An answer that succeeded but has no "metadata" object counts as a failed rename, since
        // there would be no record to show.
        auto metadata = result.ok ? result.value.find("metadata") : result.value.end();
        if (result.ok && metadata != result.value.end() && metadata->is_object()) {
            task->setResultFile(fileObjectWithMetadata(*metadata, true));
        } else {
            task->setErrorCode(TaskErrorCode::kRename);
        }
        if (auto b = browser.lock()) b->didRenameFileAtTask(task);
    };
    auto source = task->dropBoxFileObj() ? task->dropBoxFileObj()->stringFilePath() : std::nullopt;
    if (!source || source->empty() || !task->fileOperationName()) {
        // Posted instead of called directly, so the browser hears of the failure after this method
        // has returned, as with a real request. The empty result carries no metadata, which leads
        // the reply to the rename error.
        platform::RunLoop::main().post([reply] { reply(CDropboxClient::Result{}); });
        return true;
    }
    // A rename is a move within the same folder: "/a/old.txt" with the new name "new.txt" goes to
    // "/a/new.txt".
    CDropboxClient::shared().moveV2(*source, joinPath(parentPath(*source), *task->fileOperationName()), reply);
    return true;
}

bool CDropboxWrapper::startMakeDirWithControllerTaskItem(const Browser& controller, const Task& task) {
    beginBrowse(controller, task);
    if (!task) return false;
    std::weak_ptr<CDropboxBasedFileOperationDelegate> browser = controller;
    CDropboxClient::shared().createFolderV2(
        task->targetDropboxFolder().value_or(""), [browser, task](const CDropboxClient::Result& result) {
            auto metadata = result.ok ? result.value.find("metadata") : result.value.end();
            if (result.ok && metadata != result.value.end() && metadata->is_object()) {
                auto record = fileObjectWithMetadata(*metadata, true);
                // Set whatever the metadata's tag says, so the new record is always a folder.
                record->setFileFlag(CFileObject::kFlagFolder);
                task->setResultFile(record);
            } else {
                task->setErrorCode(TaskErrorCode::kNewFolder);
            }
            if (auto b = browser.lock()) b->didMakeDirAtTask(task);
        });
    return true;
}

bool CDropboxWrapper::startDeleteFilesWithControllerTaskItemFileObjs(const Browser& controller, const Task& task,
                                                                     const FileArray& fileObjs) {
    beginBrowse(controller, task);
    delArr_ = fileObjs;
    // An empty list would send no request, so no reply would ever complete the operation. delArr_
    // has already been replaced by then.
    if (!task || fileObjs.empty()) return false;
    std::weak_ptr<CDropboxBasedFileOperationDelegate> browser = controller;
    // Every reply shares this object, which is told how many to expect. The completion gets the
    // records that could not be deleted, or null when there are none, and a single failure is
    // enough to set the error code.
    auto fanOut = std::make_shared<CCloudDeleteFanOut<FileArray>>(
        fileObjs.size(), [browser, task](const std::shared_ptr<FileArray>& undeleted) {
            if (undeleted) task->setErrorCode(TaskErrorCode::kDelete);
            if (auto b = browser.lock()) b->didDeleteFilesAtTaskUndeletedObjs(task, undeleted);
        });
    for (const auto& record : fileObjs) {
        // A null record, or one without a path, still sends a request with an empty path. Skipping
        // it would leave fewer replies than fileObjs.size().
        CDropboxClient::shared().deleteV2(record ? record->stringFilePath().value_or("") : std::string(),
                                          [fanOut, record](const CDropboxClient::Result& result) {
                                              fanOut->replied(record, result.ok);
                                          });
    }
    return true;
}
