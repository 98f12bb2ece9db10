/*
 * Turns OneDrive task objects into client requests and brings their outcomes back to the main
 * thread as task reports or browser callbacks. One State per application run holds the shared
 * connector, the connectors dropped by clean-ups, the signed-in client and the sign-in still
 * waiting. A client must be set with setOdClient before transfers or browse operations can start;
 * requestSignedInClient begins that flow and handleOpenURL completes it after the redirect. Start
 * methods return false when the task or the client lacks something they need. Otherwise the
 * completion records its result on the client's thread and posts the report.
 */
#include "connectors/OneDrive/CSkyDriveWrapper.h"
#include "platform/services/ContainerRoot.h"

#include "connectors/Http/CCloudDeleteFanOut.h"
#include "connectors/Http/CCloudListingGuard.h"
#include "connectors/OneDrive/CSkyDriveFileObject.h"
#include "platform/services/FileManager.h"
#include "platform/services/InstanceOwner.h"
#include "platform/services/RunLoop.h"
#include "transfer/CServiceModule.h"
#include "transfer/CSkyDriveTaskObject.h"
#include "transfer/CTaskCenter.h"
#include "transfer/TaskErrorCode.h"

#include <mutex>
#include <utility>

// The mutex guards shared, retired and pendingSignIn. Sign-in completions are taken out under it
// but called after it is released, because a completion may start another sign-in, which locks it
// again.
struct CSkyDriveWrapper::State {
    std::mutex mutex;
    std::shared_ptr<CSkyDriveWrapper> shared;
    // Connectors dropped by a clean-up whose transfers may still run.
    std::vector<std::weak_ptr<CSkyDriveWrapper>> retired;
    // Atomic so that the client thread can read it between listing pages while the main thread
    // signs out. Null means signed out.
    std::atomic<COneDriveClient*> client{nullptr};
    // At most one sign-in waits here. It is always taken out by exchange, so a completion cannot
    // run twice from this slot.
    CSkyDriveWrapper::SignInCompletion pendingSignIn;
};

namespace {

CSkyDriveWrapper::State& skyDriveState() { return *platform::InstanceOwner::shared<CSkyDriveWrapper::State>(); }

// Asked at the start of the transfer completions, so that an outcome arriving after a cancel is
// not reported a second time.
bool isCancelled(const CTaskObject& task) {
    return task.checkTaskStatu(CTaskObject::kStatuCancelRequested | CTaskObject::kStatuStopped);
}

// The remote side of a download listed from OneDrive: the item's id, and its
// name as the local name.
bool skyDriveWrapperFillDownloadSource(CTaskObject& task, const std::shared_ptr<CFileObject>& record) {
    auto skyTask = dynamic_cast<CSkyDriveTaskObject*>(&task);
    auto item = std::dynamic_pointer_cast<CSkyDriveFileObject>(record);
    // All checks come before the first setter, so a false result leaves the task unchanged.
    if (!skyTask || !item || !item->skyDriveID() || item->skyDriveID()->empty()) return false;
    skyTask->setDownloadSkyDriveID(item->skyDriveID());
    skyTask->setSkyDriveFileObj(item);
    // A record without a name leaves the task's local name as it was.
    if (item->stringFileName()) skyTask->setLocalFileName(item->stringFileName());
    return true;
}

// The connector has to be owned by a shared_ptr from the start, because self() relies on
// shared_from_this().
std::shared_ptr<CSkyDriveWrapper> makeConnector() {
    return std::make_shared<CSkyDriveWrapper>(CSkyDriveWrapper::Private{});
}

}  // namespace

// ---- shared instance and sign-in state

std::shared_ptr<CSkyDriveWrapper> CSkyDriveWrapper::shareSkyDrive() {
    auto& state = skyDriveState();
    // Creation happens under the lock, so two threads making the first call get the same
    // connector.
    std::lock_guard lock(state.mutex);
    if (!state.shared) state.shared = makeConnector();
    return state.shared;
}

CServiceModule CSkyDriveWrapper::serviceModule() {
    // The connector is looked up when the function is called, not captured here, so after a
    // clean-up it gives the replacement.
    return CSkyDriveTaskObject::serviceModule().completedWith(skyDriveWrapperFillDownloadSource, [] { return shareSkyDrive(); });
}

void CSkyDriveWrapper::cleanupSkyDriveHandler() {
    auto& state = skyDriveState();
    std::lock_guard lock(state.mutex);
    // Entries whose connector is gone are removed first, which keeps the list from growing with
    // each clean-up.
    std::erase_if(state.retired, [](const auto& weak) { return weak.expired(); });
    auto dropped = state.shared;
    if (dropped) state.retired.push_back(dropped);
    // The next one is made now and takes the dropped one's place as the
    // installed connector, so OneDrive tasks always find one.
    state.shared = makeConnector();
    // Replaced only if the dropped connector was the installed one; a different installed
    // connector stays in place.
    if (dropped && CWrapperObject::installedConnector(CTaskObject::kModeOneDrive) == dropped) {
        CWrapperObject::installConnector(CTaskObject::kModeOneDrive, state.shared);
    }
}

COneDriveClient* CSkyDriveWrapper::odClient() { return skyDriveState().client.load(); }

void CSkyDriveWrapper::setOdClient(COneDriveClient* client) { skyDriveState().client.store(client); }

// Ends in one of three ways: stored tokens post the shared client to done, an unusable page or
// opener posts null, and otherwise done is stored until handleOpenURL collects it.
void CSkyDriveWrapper::requestSignedInClient(URLOpener opener, SignInCompletion done) {
    COneDriveClient& client = COneDriveClient::shared();
    if (client.hasTokens()) {
        // Signed in before: no sign-in page. The answer comes the way every
        // completion of the client does.
        client.post([done = std::move(done), answer = &client] {
            if (done) done(answer);
        });
        return;
    }
    const std::string url = client.beginAuthorization();
    SignInCompletion previous;
    {
        auto& state = skyDriveState();
        std::lock_guard lock(state.mutex);
        // A sign-in asked for again replaces the one still waiting, which ends without a client.
        previous = std::exchange(state.pendingSignIn, url.empty() || !opener ? SignInCompletion() : std::move(done));
    }
    // Called outside the lock, since the earlier caller may react by asking for a sign-in again.
    if (previous) previous(nullptr);
    // In this case done was not moved into the state above, so it still holds the caller's
    // completion and can be posted with null.
    if (url.empty() || !opener) {
        if (done) client.post([done = std::move(done)] { done(nullptr); });
        return;
    }
    // The page is opened last, when the completion is already stored, so even a quick redirect
    // finds it.
    opener(url);
}

// The client decides whether the URL is its redirect, and that answer is returned. When its token
// exchange ends, the waiting completion is taken out and called; if none waits, nothing is called.
bool CSkyDriveWrapper::handleOpenURL(const std::string& url) {
    COneDriveClient& client = COneDriveClient::shared();
    return client.handleRedirectURL(url, [&client](bool signedIn) {
        SignInCompletion done;
        {
            auto& state = skyDriveState();
            std::lock_guard lock(state.mutex);
            done = std::exchange(state.pendingSignIn, SignInCompletion());
        }
        if (done) done(signedIn ? &client : nullptr);
    });
}

// Sign-out needs the pointer, so it is cleared afterwards. A listing still running then finds no
// client when it asks for its next page and ends with the list error.
void CSkyDriveWrapper::logout() {
    if (COneDriveClient* client = odClient()) client->signOut({});
    setOdClient(nullptr);
}

std::shared_ptr<CSkyDriveWrapper> CSkyDriveWrapper::self() {
    return std::static_pointer_cast<CSkyDriveWrapper>(shared_from_this());
}

// ---- transfers

bool CSkyDriveWrapper::startTask(const std::shared_ptr<CTaskObject>& task) {
    auto skyTask = std::dynamic_pointer_cast<CSkyDriveTaskObject>(task);
    // A task of another kind, one without an identifier, or a signed-out state is turned away
    // before a run is begun.
    if (!skyTask || !skyTask->taskGUUID() || !odClient()) return false;
    // The lambda captures locals by reference, so it has to run before this call returns. A task
    // that is neither a download nor an upload makes it return false.
    return runSentRequest(task, [&] {
        if (task->isDownloadTask()) return downloadSkyDriveTask(skyTask);
        return task->isUploadTask() && uploadskyDriveTask(skyTask);
    });
}

// Passes the transfer's fraction on to the task's key path and gives the task a closure that
// removes the observer again.
void CSkyDriveWrapper::observeProgress(const Task& task,
                                      const std::shared_ptr<COneDriveClient::TransferTask>& transfer) {
    // The task holds the transfer and the transfer holds this observer, so a strong pointer here
    // would keep both alive in a cycle.
    std::weak_ptr<CSkyDriveTaskObject> weakTask = task;
    const uint64_t token = transfer->progress().addObserver([weakTask](double fraction) {
        if (auto t = weakTask.lock()) {
            t->observeValueForKeyPathOfObjectChange(CSkyDriveTaskObject::kFractionCompletedKeyPath, fraction);
        }
    });
    std::weak_ptr<COneDriveClient::TransferTask> weakTransfer = transfer;
    // The transfer is held weakly here as well; if it is already gone there is no observer left to
    // remove.
    task->setProgressObservation([weakTransfer, token] {
        if (auto t = weakTransfer.lock()) t->progress().removeObserver(token);
    });
}

bool CSkyDriveWrapper::downloadSkyDriveTask(const Task& task) {
    auto itemId = task->downloadSkyDriveID();
    COneDriveClient* client = odClient();
    if (!itemId || itemId->empty() || !client) return false;
    // The path is read once at the start, so the completion moves the file to where this run
    // began, whatever the task says later.
    const std::string cachePath = task->stringTaskCachePath();
    // The transfer holds its connector: a dropped connector still reports.
    auto connector = self();
    auto transfer = client->downloadContent(*itemId, [connector, task, cachePath](
                                                         const std::string& file,
                                                         const std::optional<COneDriveClient::Error>& error) {
        // The cancellation has been reported already.
        if (isCancelled(*task)) {
            // A file that arrived despite the cancel has no taker, so it is removed here instead
            // of being left behind.
            if (!file.empty()) platform::ContainerRoot::removeItem(file);
            return;
        }
        if (error) {
            connector->transferEnded(task, TaskErrorCode::kDownloadFailed);
            return;
        }
        // The downloaded file takes the place of any earlier cache file.
        platform::ContainerRoot::removeItem(cachePath);
        // If the move fails, the received file is deleted before the failure is reported. The
        // earlier cache file is already gone by then, so the task ends without one.
        if (!platform::ContainerRoot::moveItem(file, cachePath)) {
            platform::ContainerRoot::removeItem(file);
            connector->transferEnded(task, TaskErrorCode::kDownloadFailed);
            return;
        }
        connector->transferEnded(task, std::nullopt);
    });
    // The task keeps the transfer so that cancelTask can later reach it through task().
    task->setTask(transfer);
    observeProgress(task, transfer);
    return true;
}

bool CSkyDriveWrapper::uploadskyDriveTask(const Task& task) {
    auto localFile = task->stringTaskFilePathWithName();
    auto folderId = task->skyDriveFolderID();
    auto name = task->stringTaskFileName();
    COneDriveClient* client = odClient();
    if (!localFile || !folderId || folderId->empty() || !name || !client) return false;
    // A file that cannot be sent ends its run failed a moment later.
    bool refused = false;
    const auto source = openUploadSource(task, 0.2, &refused);
    auto connector = self();
    if (!source) {
        // Only a source that was not marked as refused is reported here. Both cases return true,
        // so the run counts as started and its failure comes as a report and not as a failed
        // start.
        if (!refused) connector->transferEnded(task, TaskErrorCode::kUploadFailed);
        return true;
    }
    auto transfer = client->uploadContentByPath(
        *folderId, *name, source->name,
        [connector, task](const std::optional<COneDriveClient::Item>&, const std::optional<COneDriveClient::Error>& error) {
            if (isCancelled(*task)) return;
            // An upload link leading outside gets its own report first, and then the task still
            // ends with the upload error like any other failure.
            if (error && error->linkLeadsOutside) connector->reportUploadLeadingOutside(task);
            connector->transferEnded(task, error ? std::optional<uint64_t>(TaskErrorCode::kUploadFailed) : std::nullopt);
        });
    task->setTask(transfer);
    observeProgress(task, transfer);
    return true;
}

// No code means success and leaves the task's error code alone. A failure code is stored before
// the post, so the main-thread step already sees it. Posting also matters when the caller is on
// the main thread, as for an upload without a source: the end is handled after startTask has
// returned.
void CSkyDriveWrapper::transferEnded(const Task& task, std::optional<uint64_t> failureCode) {
    if (failureCode) task->setErrorCode(*failureCode);
    auto connector = self();
    platform::RunLoop::main().post([connector, task, failed = failureCode.has_value()] {
        if (!failed) {
            connector->threadMainDidFinish(task);
        } else {
            connector->threadMainDidStop(task);
        }
    });
}

// Cancels through the connector that holds the task's run: this one, or else a retired one still
// alive. A task with no run in any of them is cancelled through this connector.
bool CSkyDriveWrapper::cancelTask(const std::shared_ptr<CTaskObject>& task) {
    auto skyTask = std::dynamic_pointer_cast<CSkyDriveTaskObject>(task);
    if (!skyTask) return false;
    if (!taskRunOf(task)) {
        // A transfer begun by a connector that a clean-up dropped ends there.
        std::vector<std::shared_ptr<CSkyDriveWrapper>> retired;
        {
            auto& state = skyDriveState();
            std::lock_guard lock(state.mutex);
            for (const auto& weak : state.retired) {
                // Strong pointers are collected under the lock and used after it, so no connector
                // is called while the state is locked and none disappears in between.
                if (auto old = weak.lock()) retired.push_back(old);
            }
        }
        for (const auto& old : retired) {
            // The call goes one level deep only: the old connector holds the run, so it skips this
            // search.
            if (old->taskRunOf(task)) return old->cancelTask(task);
        }
    }
    cancelCallThenReport(task, skyTask->task());
    return true;
}

// Removes the progress observer whatever the report is, so finished, failed and cancelled runs are
// treated alike.
void CSkyDriveWrapper::runWillEnd(const std::shared_ptr<CTaskObject>& task, TaskReport report) {
    (void)report;
    if (auto skyTask = std::dynamic_pointer_cast<CSkyDriveTaskObject>(task)) {
        skyTask->removeObserverKeyPath(CSkyDriveTaskObject::kFractionCompletedKeyPath);
    }
}

// ---- browse operations

// One listing: the browser and task it reports to, and the records of the
// pages so far (touched on the client thread only, one page at a time).
struct CSkyDriveWrapper::Listing {
    // Compared with the connector's current listing at each reply; a mismatch drops the reply.
    uint64_t number = 0;
    // Weak, so that a slow listing does not keep a closed browser alive. The results are still
    // written to the task if the browser has gone.
    std::weak_ptr<CSkyDriveBasedFileOperationDelegate> browser;
    Task task;
    FileArray records;
    CCloudListingGuard guard;
};

// Checks the task, client and folder, then empties the task's list and requests the first page.
// Taking a new number makes replies to an earlier listing stale.
bool CSkyDriveWrapper::startGetListWithControllerTaskItem(const Browser& controller, const Task& task) {
    beginBrowse(controller, task);
    if (!task) return false;
    COneDriveClient* client = odClient();
    auto folder = task->skyDriveFolderID();
    if (!client || !folder || folder->empty()) return false;
    task->setListArray({});
    auto listing = std::make_shared<Listing>();
    listing->number = beginListing();
    listing->browser = controller;
    listing->task = task;
    loadChildrenWithRequest(listing, std::nullopt);
    return true;
}

void CSkyDriveWrapper::onLoadedChildren(Listing& listing, const std::vector<COneDriveClient::Item>& items) {
    for (const auto& item : items) listing.records.push_back(CSkyDriveFileObject::initWithOneDriveItem(item));
}

// Requests one page and calls itself from the reply until no next link comes. With two pages, the
// first call has no link and lists the folder, the second passes the link, and its reply without a
// link posts the joined records.
void CSkyDriveWrapper::loadChildrenWithRequest(const std::shared_ptr<Listing>& listing,
                                               const std::optional<std::string>& nextPage) {
    COneDriveClient* client = odClient();
    // The connector is held weakly and the listing strongly: a pending page does not keep a
    // dropped connector alive, and its reply is then ignored.
    std::weak_ptr<CSkyDriveWrapper> weak = self();
    auto reply = [weak, listing](const std::vector<COneDriveClient::Item>& items,
                                 const std::optional<std::string>& next,
                                 const std::optional<COneDriveClient::Error>& error) {
        auto connector = weak.lock();
        // A listing that a newer one replaced belongs to a screen that no
        // longer shows it: its replies are dropped.
        if (!connector || !connector->isCurrentListing(listing->number)) return;
        // A page stopped by the guard is treated like an error. The records of earlier pages are
        // discarded and the browser gets a null list, so a partial folder is never shown as
        // complete.
        if (error || listing->guard.pageDone(items.size(), next.value_or(""))) {
            listing->records.clear();
            platform::RunLoop::main().post([listing] {
                listing->task->setErrorCode(TaskErrorCode::kList);
                listing->task->setListArray({});
                if (auto browser = listing->browser.lock()) browser->didGotListFilesAtTask(nullptr, listing->task);
            });
            return;
        }
        onLoadedChildren(*listing, items);
        if (next) {
            connector->loadChildrenWithRequest(listing, next);
            return;
        }
        // Moved out on the client thread before posting, so the main thread works on a list that
        // no later reply touches.
        auto list = std::make_shared<FileArray>(std::move(listing->records));
        platform::RunLoop::main().post([listing, list] {
            listing->task->setListArray(std::vector<std::shared_ptr<CFileObject>>(list->begin(), list->end()));
            if (auto browser = listing->browser.lock()) browser->didGotListFilesAtTask(list, listing->task);
        });
    };
    // The reply is called directly with an error, so signing out between pages takes the same
    // failure path as a failed request.
    if (!client) {
        // Signed out while the listing ran.
        reply({}, std::nullopt, COneDriveClient::Error{0, false, "signed out"});
        return;
    }
    if (nextPage) {
        client->listChildrenPage(*nextPage, std::move(reply));
    } else {
        client->listChildren(listing->task->skyDriveFolderID().value_or(""), std::move(reply));
    }
}

// True means only that the request was sent. didRenameFilesAtTask follows for success and failure
// alike, and the task's error code tells them apart.
bool CSkyDriveWrapper::startRenameFileWithControllerTaskItem(const Browser& controller, const Task& task) {
    beginBrowse(controller, task);
    if (!task) return false;
    auto record = std::dynamic_pointer_cast<CSkyDriveFileObject>(task->skyDriveFileObj());
    const auto& name = task->fileOperationName();
    COneDriveClient* client = odClient();
    if (!record || !record->skyDriveID() || !name || !client) return false;
    std::weak_ptr<CSkyDriveBasedFileOperationDelegate> browser = controller;
    client->renameItem(*record->skyDriveID(), *name,
                       [browser, task](const std::optional<COneDriveClient::Item>&,
                                       const std::optional<COneDriveClient::Error>& error) {
                           if (error) task->setErrorCode(TaskErrorCode::kRename);
                           platform::RunLoop::main().post([browser, task] {
                               if (auto b = browser.lock()) b->didRenameFilesAtTask(task);
                           });
                       });
    return true;
}

bool CSkyDriveWrapper::startMakeDirWithControllerTaskItem(const Browser& controller, const Task& task) {
    beginBrowse(controller, task);
    if (!task) return false;
    auto folder = task->skyDriveFolderID();
    auto name = task->fileOperationName();
    COneDriveClient* client = odClient();
    if (!folder || !name || !client) return false;
    std::weak_ptr<CSkyDriveBasedFileOperationDelegate> browser = controller;
    client->addFolder(*folder, *name,
                      [browser, task](const std::optional<COneDriveClient::Item>& item,
                                      const std::optional<COneDriveClient::Error>& error) {
                          std::shared_ptr<CSkyDriveFileObject> made;
                          // A reply with neither error nor item also counts as a failure, since
                          // there is no new folder to hand to the task.
                          if (error || !item) {
                              task->setErrorCode(TaskErrorCode::kNewFolder);
                          } else {
                              made = CSkyDriveFileObject::initWithOneDriveItem(*item);
                          }
                          platform::RunLoop::main().post([browser, task, made] {
                              // Set on the main thread just before the callback. After a failure
                              // the task keeps the record it had.
                              if (made) task->setSkyDriveFileObj(made);
                              if (auto b = browser.lock()) b->didMakeDirAtTask(task);
                          });
                      });
    return true;
}

bool CSkyDriveWrapper::startDeleteFilesWithControllerTaskItemFileObjs(const Browser& controller, const Task& task,
                                                                      const FileArray& fileObjs) {
    beginBrowse(controller, task);
    deletingArr_ = fileObjs;
    COneDriveClient* client = odClient();
    if (!task || fileObjs.empty() || !client) return false;
    // Numbers the delete operations. If delete 2 starts while delete 1 runs, the end of delete 1
    // compares 1 with 2 and leaves the newer list alone.
    const uint64_t operation = ++currentDelete_;
    std::weak_ptr<CSkyDriveWrapper> weak = self();
    std::weak_ptr<CSkyDriveBasedFileOperationDelegate> browser = controller;
    // The replies come on the client thread; the end is reported on the main thread.
    auto fanOut = std::make_shared<CCloudDeleteFanOut<FileArray>>(
        fileObjs.size(), [weak, browser, task, operation](const std::shared_ptr<FileArray>& undeleted) {
            platform::RunLoop::main().post([weak, browser, task, undeleted, operation] {
                auto connector = weak.lock();
                // A null list stands for nothing left undeleted; when some records remain,
                // deletingArr_ is kept.
                if (!undeleted && connector && connector->currentDelete_ == operation) connector->deletingArr_.clear();
                if (auto b = browser.lock()) b->didDeleteFilesAtTaskUndeletedObjs(task, undeleted);
            });
        });
    // The fan-out was told to expect fileObjs.size() replies, so each record must answer once. Of
    // three records with one lacking an id, two send requests and the third posts its own failure,
    // which makes three.
    for (const auto& record : fileObjs) {
        auto done = [fanOut, record](const std::optional<COneDriveClient::Error>& error) {
            fanOut->replied(record, !error);
        };
        const std::string id = record && record->skyDriveID() ? *record->skyDriveID() : std::string();
        if (id.empty()) {
            // Nothing to name in a request: this record stays.
            client->post([done] { done(COneDriveClient::Error{0, false, "no item id"}); });
            continue;
        }
        client->deleteItem(id, done);
    }
    return true;
}
