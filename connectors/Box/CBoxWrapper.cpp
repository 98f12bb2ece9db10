/*
 * Connects transfer tasks, the file browser and the sign-in screens to the Box client. A transfer
 * enters through startTask, sends one request and is then carried by transferProgress and
 * transferReply. A listing has two stages: one request for the folder's entries, then an
 * information request for each file and folder, with the browser told once when all are settled.
 * Sign-in is driven by the session's notifications, which reach the wrapper because shareBox calls
 * observeSession, and the keychain copy of the refresh token is updated from them. Replies arrive
 * on the main thread, so the listing counters and the sign-in state carry no lock.
 */
#include "connectors/Box/CBoxWrapper.h"

#include "connectors/Box/CBoxFileObject.h"
#include "connectors/Http/CCloudApiResult.h"
#include "core/NSDateExtension.h"
#include "core/NSStringExtension.h"
#include "platform/services/FileManager.h"
#include "platform/services/InstanceOwner.h"
#include "platform/services/Keychain.h"
#include "platform/services/NotificationCenter.h"
#include "platform/services/RunLoop.h"
#include "platform/ui/UILog.h"
#include "transfer/CBoxTaskObject.h"
#include "transfer/CTaskCenter.h"
#include "transfer/TaskErrorCode.h"

#include <deque>
#include "transfer/CServiceModule.h"

namespace {

// The modified-at time of an information reply, else its created-at time.
std::optional<platform::Date> modificationDate(const nlohmann::json& info) {
    // A modified_at that is present but cannot be parsed also falls through to created_at. With
    // neither usable the result is empty, and the record's time is set to that.
    for (const char* key : {"modified_at", "created_at"}) {
        if (auto text = CCloudApiResult::stringField(info, key)) {
            if (auto date = NSDateExtension::dateWithISO8601String(*text)) return date;
        }
    }
    return std::nullopt;
}

}  // namespace

// One listing: its entries' records waiting for their information replies.
struct CBoxWrapper::Listing {
    // The ticket taken from beginListing; each reply compares it with the current one before it
    // touches the listing.
    uint64_t number = 0;
    std::weak_ptr<CBoxBasedFileOperationDelegate> browser;
    Task task;
    // Until the report, done + inFlight + waiting.size() equals count. Five entries with one web
    // link among them start as done 1 and waiting 4; each request moves one from waiting to
    // inFlight, each reply one from inFlight to done.
    size_t count = 0;
    size_t done = 0;
    size_t inFlight = 0;
    std::deque<std::shared_ptr<CBoxFileObject>> waiting;
    // Filled as the information replies arrive, so the order can differ from the service's
    // listing.
    FileArray results;
};

namespace {
// A listed Box file becomes a download by its item id.
bool fillDownloadSource(CTaskObject& task, const std::shared_ptr<CFileObject>& record) {
    auto boxTask = dynamic_cast<CBoxTaskObject*>(&task);
    auto item = std::dynamic_pointer_cast<CBoxFileObject>(record);
    // A record without an id cannot be downloaded, so the task is left unchanged and false is
    // returned.
    if (!boxTask || !item || !item->boxID() || item->boxID()->empty()) return false;
    boxTask->setDownloadBoxID(item->boxID());
    return true;
}
}  // namespace

std::shared_ptr<CBoxWrapper> CBoxWrapper::shareBox() {
    return platform::InstanceOwner::shared<CBoxWrapper>([] {
        auto made = std::make_shared<CBoxWrapper>(Private{});
        CBoxSignInViewController::registerInterfaceFile();
        // observeSession uses shared_from_this, which works only once a shared_ptr owns the
        // object, so it is called here and not from the constructor.
        made->observeSession();
        return made;
    });
}

CServiceModule CBoxWrapper::serviceModule() {
    return CBoxTaskObject::serviceModule().completedWith(fillDownloadSource, [] { return shareBox(); });
}

void CBoxWrapper::setUpAtLaunch() {
    const CBoxClient::Settings settings = CBoxClient::settingsFromEnvironment();
    // Starts from the settings in force so that the page size is kept. The id and secret are left
    // out here because setBoxClientIDClientSecret passes them on below and starts its probe with
    // them.
    CBoxClient::Settings current = CBoxClient::shared().settings();
    current.apiBase = settings.apiBase;
    current.uploadBase = settings.uploadBase;
    current.authorizeBase = settings.authorizeBase;
    current.redirectURI = settings.redirectURI;
    CBoxClient::shared().setSettings(current);
    // Missing credentials only bring a warning; the launch goes on, and the rest of the set-up
    // still runs.
    if (settings.clientId.empty() || settings.clientSecret.empty()) {
        platform::UILog::warn("Box: no client id or secret is set; signing in to Box will fail");
    }
    auto box = shareBox();
    box->setBoxClientIDClientSecret(settings.clientId, settings.clientSecret);
    box->clearUploadTempCopyOnV1_9();
}

CBoxWrapper::~CBoxWrapper() {
    platform::NotificationCenter::defaultCenter().removeObserver(this);
}

void CBoxWrapper::observeSession() {
    // A second registration would run each handler twice for one notification.
    if (observing_) return;
    observing_ = true;
    auto& center = platform::NotificationCenter::defaultCenter();
    std::weak_ptr<CBoxWrapper> weak = std::static_pointer_cast<CBoxWrapper>(shared_from_this());
    // Turns a member function into a notification callback that holds the wrapper weakly, so a
    // notification that comes after the wrapper is gone does nothing.
    auto handler = [weak](void (CBoxWrapper::*method)(const platform::Notification&)) {
        return [weak, method](const platform::Notification& notification) {
            if (auto self = weak.lock()) ((*self).*method)(notification);
        };
    };
    std::weak_ptr<void> observer = weak;
    center.addObserver(observer, CBoxClient::kNotificationAuthenticated,
                       handler(&CBoxWrapper::boxAPIAuthenticationDidSucceed));
    center.addObserver(observer, CBoxClient::kNotificationAuthenticationError,
                       handler(&CBoxWrapper::boxAPIAuthenticationDidFail));
    center.addObserver(observer, CBoxClient::kNotificationRefreshError, handler(&CBoxWrapper::boxAPIInitiateLogin));
    center.addObserver(observer, CBoxClient::kNotificationTokensRefreshed,
                       handler(&CBoxWrapper::boxAPITokensDidRefresh));
}

// ---- state questions

int64_t CBoxWrapper::uploadingTaskCount() const {
    int64_t count = 0;
    for (const auto& task : runningTasks()) {
        if (task->checkTaskMode(CTaskObject::kModeUpload) && task->checkTaskStatu(CTaskObject::kStatuRunning)) ++count;
    }
    return count;
}

void CBoxWrapper::clearUploadTempCopyOnV1_9() {
    auto folder = CTaskObject::localCachesFolder();
    auto names = folder->contents();
    if (!names) return;
    for (const auto& name : *names) {
        // With position 0, rfind can match only at the start of the name, so a file that merely
        // contains the prefix further on stays.
        if (name.rfind(kUploadCachePrefix, 0) == 0) folder->removeItem(name);
    }
}

// ---- transfers

bool CBoxWrapper::startTask(const std::shared_ptr<CTaskObject>& task) {
    auto boxTask = std::dynamic_pointer_cast<CBoxTaskObject>(task);
    // False means that no run was begun: the task is of another service, has no identifier or,
    // below, is neither a download nor an upload.
    if (!boxTask || !boxTask->taskGUUID()) return false;
    const bool download = task->isDownloadTask();
    if (!download && !task->isUploadTask()) return false;
    if (!isLoggedIn()) {
        // Reported failed a short time later, without a started report.
        task->setErrorCode(download ? TaskErrorCode::kDownloadFailed : TaskErrorCode::kUploadFailed);
        beginCloudRun(task);
        later(0.5, [this, task] { threadMainDidStop(task); });
        // True although nothing was sent: the run has begun, and its failure arrives through the
        // stop report.
        return true;
    }
    return runSentRequest(task, [&] { return download ? downloadBoxTaskItem(boxTask) : uploadBoxTaskItem(boxTask); });
}

bool CBoxWrapper::downloadBoxTaskItem(const Task& task) {
    const auto id = task->downloadBoxID();
    if (!id || id->empty()) return false;
    auto call = CBoxClient::shared().download(*id, task->stringTaskCachePath(),
                                              progressTo(task, &CBoxWrapper::transferProgress),
                                              replyTo(task, &CBoxWrapper::transferReply, TaskErrorCode::kDownloadFailed));
    // Kept on the task because cancelTask needs the handle to stop the transfer.
    task->setDownloadOperation(call);
    return true;
}

bool CBoxWrapper::uploadBoxTaskItem(const Task& task) {
    const auto path = task->stringTaskFilePathWithName();
    const auto folder = task->targetFolderID();
    if (!path || path->empty()) return false;
    if (!folder || folder->empty()) return false;
    // A file refused ends its run failed a moment later; one that is gone
    // (or a folder) is not sent.
    bool refused = false;
    const auto source = openUploadSource(task, 0.2, &refused);
    // Without a source the flag decides the answer: true when the run is already due to end as
    // failed, false when nothing was begun.
    if (!source) return refused;
    // The name at the service and the MIME type both come from the task's file name, not from the
    // path of the opened source, which is used only for reading the content.
    const std::string name = task->stringTaskFileName().value_or("");
    const std::string mimeType = NSStringExtension(name).MIMETypeWithDefaultMIMEType("application/octet-stream");
    auto call = CBoxClient::shared().upload(source->name, name, *folder, mimeType, progressTo(task, &CBoxWrapper::transferProgress),
                                            replyTo(task, &CBoxWrapper::transferReply, TaskErrorCode::kUploadFailed));
    task->setUploadOperation(call);
    return true;
}

void CBoxWrapper::transferProgress(const Task& task, uint64_t done, uint64_t total) {
    // An unknown or zero total leaves the fraction at 0 rather than infinite.
    double fraction = total > 0 ? static_cast<double>(static_cast<float>(done) / static_cast<float>(total)) : 0.0;
    // 30 of 120 bytes gives 0.25. A count that runs past the announced total is held at 1.0.
    task->setTaskProgress(std::min(fraction, 1.0));
    threadMainDidProgress(task);
}

void CBoxWrapper::transferReply(const Task& task, const CBoxClient::Result& result, uint64_t failureCode) {
    // Success is tested before the cancel flags, so a transfer that completed although a cancel
    // was requested is still reported as finished.
    if (result.ok) {
        threadMainDidFinish(task);
        return;
    }
    // A cancelled transfer is reported by cancelTask.
    if (task->checkTaskStatu(CTaskObject::kStatuCancelRequested | CTaskObject::kStatuStopped)) return;
    // Set before the stop is reported, so that whoever handles the report finds the code on the
    // task.
    task->setErrorCode(failureCode);
    if (result.linkLeadsOutside) reportUploadLeadingOutside(task);
    threadMainDidStop(task);
}

bool CBoxWrapper::cancelTask(const std::shared_ptr<CTaskObject>& task) {
    auto boxTask = std::dynamic_pointer_cast<CBoxTaskObject>(task);
    // startTask sends a task in one direction only, so both handles are passed and the task need
    // not be asked which one it used.
    return boxTask && cancelTransfer(task, boxTask->downloadOperation(), boxTask->uploadOperation());
}

void CBoxWrapper::runWillEnd(const std::shared_ptr<CTaskObject>& task, TaskReport report) {
    // The temporary upload file goes only after a finished upload; after any other report it is
    // left in place.
    if (report != TaskReport::finished || !task->isUploadTask()) return;
    if (auto boxTask = std::dynamic_pointer_cast<CBoxTaskObject>(task)) boxTask->clearUploadingTempFile();
}

// ---- browse operations

namespace {

// A listing's entries as its request's worker read them: how many there
// were, and the records of the files and folders among them.
struct BoxListedEntries {
    // Stays false when the answer has no "entries" array, which the reply treats as a failed
    // listing. An empty folder is usable with count 0.
    bool usable = false;
    size_t count = 0;
    std::deque<std::shared_ptr<CBoxFileObject>> records;
};

}  // namespace

bool CBoxWrapper::startGetListWithControllerTaskItem(const Browser& controller, const Task& task) {
    beginBrowse(controller, task);
    if (!task) return false;
    auto listing = std::make_shared<Listing>();
    // Taking a number makes this the current listing, so replies still on their way for an earlier
    // one are dropped.
    listing->number = beginListing();
    listing->browser = controller;
    listing->task = task;
    std::weak_ptr<CBoxWrapper> weak = std::static_pointer_cast<CBoxWrapper>(shared_from_this());
    // Made on the worker, read by the reply on the main thread after it.
    auto read = std::make_shared<BoxListedEntries>();
    // Works on the worker and touches only the shared read object, not the wrapper or the listing.
    // The client runs it before the reply, so the two do not use that object at the same time.
    auto digest = [read](CBoxClient::Result& result) {
        const auto* entries = CCloudApiResult::arrayField(result.value, "entries");
        if (!entries) return;
        read->usable = true;
        read->count = entries->size();
        for (const auto& entry : *entries) {
            auto item = CBoxClient::itemOf(entry);
            // Skipped entries still count in read->count; the reply makes up the difference, or
            // done could never reach count.
            if (!item || (item->type != "file" && item->type != "folder")) continue;
            auto record = std::make_shared<CBoxFileObject>();
            record->setBoxObj(item);
            record->setBoxID(item->id);
            record->setStringFileName(item->name);
            record->setFileFlag(item->type == "folder" ? CFileObject::kFlagFolder : CFileObject::kFlagFile);
            read->records.push_back(std::move(record));
        }
        // The answer has served: it is let go here, not on the main thread.
        result.value = nlohmann::json();
    };
    auto reply = [weak, listing, read](const CBoxClient::Result& result) {
        auto self = weak.lock();
        // The reply of a listing that a newer one replaced belongs to a
        // screen that no longer shows it.
        if (!self || !self->isCurrentListing(listing->number)) return;
        if (!result.ok || !read->usable) {
            listing->task->setErrorCode(TaskErrorCode::kList);
            if (auto browser = listing->browser.lock()) browser->didGotListFilesAtTask(nullptr, listing->task);
            return;
        }
        listing->count = read->count;
        if (listing->count == 0) {
            // An empty folder is reported with a null list, as a failed listing is; only the error
            // code on the task tells the two apart.
            if (auto browser = listing->browser.lock()) browser->didGotListFilesAtTask(nullptr, listing->task);
            return;
        }
        // Entries that are neither files nor folders are done already.
        listing->done = read->count - read->records.size();
        listing->waiting = std::move(read->records);
        if (listing->waiting.empty()) {
            // No information request will follow to trigger the report, so it is made here. A
            // folder holding nothing but web links thus ends with an empty list, not a null one.
            self->entryDone(listing);
            return;
        }
        self->sendInfoRequests(listing);
    };
    CBoxClient::shared().folderItems(task->targetFolderID().value_or(""), std::move(reply), std::move(digest));
    return true;
}

void CBoxWrapper::sendInfoRequests(const std::shared_ptr<Listing>& listing) {
    std::weak_ptr<CBoxWrapper> weak = std::static_pointer_cast<CBoxWrapper>(shared_from_this());
    // Keeps a bounded number of requests open: the first call fills the places, and each reply
    // frees one and calls this method again for the next waiting record.
    while (listing->inFlight < kMaxInfoRequestsInFlight && !listing->waiting.empty()) {
        // Once popped, the record is in neither waiting nor results; the reply's capture keeps it
        // alive while the request runs.
        auto record = listing->waiting.front();
        listing->waiting.pop_front();
        ++listing->inFlight;
        const bool folder = record->checkFileFlag(CFileObject::kFlagFolder);
        auto reply = [weak, listing, record, folder](const CBoxClient::Result& result) {
            auto self = weak.lock();
            // A replaced listing stops here with its counters untouched, so it sends no more
            // requests and never reports.
            if (!self || !self->isCurrentListing(listing->number)) return;
            --listing->inFlight;
            if (result.ok) {
                // A folder keeps the name from the listing and gets no size; only its time is
                // taken from the reply.
                if (!folder) {
                    if (auto name = CCloudApiResult::stringField(result.value, "name")) record->setStringFileName(*name);
                    auto size = result.value.find("size");
                    // The parser stores a non-negative whole number as unsigned. A size that is
                    // missing, negative, fractional or text leaves the record's size as it was.
                    if (size != result.value.end() && size->is_number_unsigned()) {
                        // Clamped before the cast, because a value above INT64_MAX would not fit
                        // the signed field.
                        record->setFileSize(static_cast<int64_t>(std::min<uint64_t>(size->get<uint64_t>(), INT64_MAX)));
                    }
                }
                record->setModifyTime(modificationDate(result.value));
                listing->results.push_back(record);
            }
            // A failed information request leaves the entry out.
            ++listing->done;
            // Refills the freed place first. On the last reply the queue is already empty, so this
            // sends nothing and entryDone makes the report.
            self->sendInfoRequests(listing);
            self->entryDone(listing);
        };
        const std::string id = record->boxID().value_or("");
        if (folder) {
            CBoxClient::shared().folderInfo(id, reply);
        } else {
            CBoxClient::shared().fileInfo(id, reply);
        }
    }
}

void CBoxWrapper::entryDone(const std::shared_ptr<Listing>& listing) {
    // With three entries, one of them a web link, done starts at 1 and the two replies bring it to
    // 3. That call reports and moves done on to 4, so the test cannot hold again.
    if (listing->done != listing->count) return;
    // Reported once: later calls find the count passed.
    ++listing->done;
    // The browser gets its own list, separate from the listing's results.
    auto list = std::make_shared<FileArray>(listing->results);
    if (auto browser = listing->browser.lock()) browser->didGotListFilesAtTask(list, listing->task);
}

bool CBoxWrapper::startRenameFileWithControllerTaskItem(const Browser& controller, const Task& task) {
    if (!task) return false;
    auto record = std::dynamic_pointer_cast<CBoxFileObject>(task->boxFileObj());
    const auto name = task->fileOperationName();
    // The item is needed because its type chooses between the file and the folder request. A
    // record restored from an archive has an id but no item, so it is refused.
    if (!record || !record->boxObj() || !name || name->empty()) return false;
    beginBrowse(controller, task);
    std::weak_ptr<CBoxBasedFileOperationDelegate> browser = controller;
    auto reply = [browser, task](const CBoxClient::Result& result) {
        // The delegate call carries no result, so the code set on the task beforehand is the only
        // sign of failure. Making a folder works the same way.
        if (!result.ok) task->setErrorCode(TaskErrorCode::kRename);
        if (auto b = browser.lock()) b->didRenameFilesAtTask(task);
    };
    const CBoxItem& item = *record->boxObj();
    if (item.type == "file") {
        CBoxClient::shared().editFile(item.id, *name, reply);
    } else if (item.type == "folder") {
        CBoxClient::shared().editFolder(item.id, *name, reply);
    }
    return true;
}

bool CBoxWrapper::startMakeDirWithControllerTaskItem(const Browser& controller, const Task& task) {
    if (!task) return false;
    const auto name = task->fileOperationName();
    const auto folder = task->targetFolderID();
    if (!name || name->empty() || !folder) return false;
    beginBrowse(controller, task);
    std::weak_ptr<CBoxBasedFileOperationDelegate> browser = controller;
    CBoxClient::shared().createFolder(*name, *folder, [browser, task](const CBoxClient::Result& result) {
        if (!result.ok) task->setErrorCode(TaskErrorCode::kNewFolder);
        if (auto b = browser.lock()) b->didMakeDirAtTask(task);
    });
    return true;
}

bool CBoxWrapper::startDeleteFilesWithControllerTaskItemFileObjs(const Browser& controller, const Task& task,
                                                                 const FileArray& fileObjs) {
    // An empty list is refused here, before beginBrowse, and brings no report to the browser.
    if (!task || fileObjs.empty()) return false;
    beginBrowse(controller, task);
    // One record after another, each request sent when the previous one has
    // succeeded; the main loop goes on serving the screens meanwhile.
    deleteFrom(std::make_shared<FileArray>(fileObjs), 0, controller, task);
    return true;
}

void CBoxWrapper::deleteFrom(const std::shared_ptr<FileArray>& records, size_t index,
                             const std::weak_ptr<CBoxBasedFileOperationDelegate>& browser, const Task& task) {
    // The loop only steps over records that cannot be deleted. For a file, a web link and a
    // folder, index 0 is sent; its reply enters again at 1, skips the link and sends index 2; the
    // last reply enters at 3, finds no more and reports.
    for (; index < records->size(); ++index) {
        const auto& record = (*records)[index];
        if (!record || !record->boxObj()) continue;
        const CBoxItem& item = *record->boxObj();
        if (item.type != "file" && item.type != "folder") continue;
        std::weak_ptr<CBoxWrapper> weak = std::static_pointer_cast<CBoxWrapper>(shared_from_this());
        auto reply = [weak, records, index, browser, task](const CBoxClient::Result& result) {
            auto self = weak.lock();
            if (!self) return;
            if (result.ok) {
                self->deleteFrom(records, index + 1, browser, task);
                return;
            }
            // The first failure ends the operation: later records are left alone.
            task->setErrorCode(TaskErrorCode::kDelete);
            // Holds only the record that failed, although the later ones have not been deleted
            // either.
            auto undeleted = std::make_shared<FileArray>(FileArray{(*records)[index]});
            if (auto b = browser.lock()) b->didDeleteFilesAtTaskUndeletedObjs(task, undeleted);
        };
        if (item.type == "file") {
            CBoxClient::shared().deleteFile(item.id, reply);
        } else {
            CBoxClient::shared().deleteFolder(item.id, reply);
        }
        // Leaving after one request is what keeps the deletes in sequence; going on with the loop
        // would send them all at once.
        return;
    }
    // A null list means that no request failed. Records skipped for want of a usable item are not
    // mentioned.
    if (auto b = browser.lock()) b->didDeleteFilesAtTaskUndeletedObjs(task, nullptr);
}

// ---- sign-in

void CBoxWrapper::setBoxClientIDClientSecret(const std::string& clientId, const std::string& clientSecret) {
    // Lowered before the new credentials are set, so that a ready flag from the former ones is not
    // taken for theirs.
    sdkInitialAuthorizeRequestReady_.store(false);
    CBoxClient::shared().setClientIDClientSecret(clientId, clientSecret);
    std::weak_ptr<CBoxWrapper> weak = std::static_pointer_cast<CBoxWrapper>(shared_from_this());
    // Only this probe's answer or time-out counts, not an earlier one's.
    const uint64_t probe = ++readyProbe_;
    auto ready = [weak, probe] {
        auto self = weak.lock();
        // If credentials are set twice, the first probe holds 1 while readyProbe_ is 2, so its
        // late answer or time-out leaves the flag alone.
        if (self && self->readyProbe_ == probe) self->sdkInitialAuthorizeRequestReady_.store(true);
    };
    // The result is ignored: a failure raises the flag just as a success does.
    CBoxClient::shared().folderInfo(rootFolderID(), [ready](const CBoxClient::Result&) { ready(); });
    // Whoever waits for the probe waits no longer than this.
    later(kReadyTimeoutSeconds, ready);
}

bool CBoxWrapper::isLoggedIn() const {
    platform::KeychainItem item;
    if (platform::Keychain::copyMatching({CBoxClient::kKeychainService, CBoxClient::kRefreshTokenAccount}, &item) !=
        platform::errSecSuccess) {
        return false;
    }
    const std::string token(item.data.begin(), item.data.end());
    // The keychain and the session must agree. After a sign-out the stored text is not empty but
    // the invalid marker, so it has to be ruled out by its value.
    return !token.empty() && token != CBoxClient::kInvalidRefreshToken && CBoxClient::shared().isAuthorized();
}

void CBoxWrapper::setRefreshTokenInKeychain(const std::string& token) {
    const std::vector<uint8_t> data(token.begin(), token.end());
    const platform::KeychainQuery query{CBoxClient::kKeychainService, CBoxClient::kRefreshTokenAccount};
    // Update comes first because adding an item that already exists is refused by the keychain.
    // Only a missing item leads to an add; any other error leaves the stored token as it was and
    // is not reported.
    if (platform::Keychain::update(query, {std::nullopt, std::nullopt, std::nullopt, data}) ==
        platform::errSecItemNotFound) {
        platform::Keychain::add({CBoxClient::kKeychainService, CBoxClient::kRefreshTokenAccount, {}, data});
    }
}

void CBoxWrapper::storeSessionRefreshToken() {
    // A session without a refresh token leaves the keychain item untouched.
    if (auto token = CBoxClient::shared().refreshToken()) setRefreshTokenInKeychain(*token);
}

// Nobody waits for this answer. If the request leads to a token refresh, boxAPITokensDidRefresh
// stores the new token.
void CBoxWrapper::beatApi() { CBoxClient::shared().folderInfo(rootFolderID(), {}); }

void CBoxWrapper::loginWithViewControllerCompleteHandler(const std::shared_ptr<platform::UIViewController>& controller,
                                                         CompletionBlock handler) {
    completionBlock_ = std::move(handler);
    oauth2SessionBaseVC_ = controller;
    // Cleared so that session errors are handled as part of a sign-in again and not as the
    // aftermath of a sign-out.
    isLogoutAction_ = false;
    std::weak_ptr<CBoxWrapper> weak = std::static_pointer_cast<CBoxWrapper>(shared_from_this());
    // Asks for the root folder to find out whether the session is usable. Only a missing sign-in
    // opens the screen; other failures, such as a server error, say nothing about the account.
    CBoxClient::shared().folderInfo(rootFolderID(), [weak](const CBoxClient::Result& result) {
        auto self = weak.lock();
        if (self && !result.ok && result.code == CBoxClient::kErrorUnauthorized) self->presentSignInScreen();
    });
}

void CBoxWrapper::presentSignInScreen() {
    // Both the unauthorised reply and a refresh error can lead here during one sign-in, so the
    // second arrival must find the first screen and stop.
    auto base = oauth2SessionBaseVC_.lock();
    // One sign-in screen at a time.
    if (!base || !loginNavigation_.expired()) return;
    auto& client = CBoxClient::shared();
    // authorizeURL replaces the pending state, so it is called only after the check above;
    // otherwise the redirect of a page already open would no longer match.
    auto page = std::make_shared<CBoxSignInViewController>(client.authorizeURL(), client.redirectURI());
    page->setTitle(std::string("Box"));
    auto navigation = std::make_shared<BoxAuthorizationNavigationController>(page);
    navigation->setVcDelegate(std::static_pointer_cast<CBoxWrapper>(shared_from_this()));
    // Page events go to the navigation controller, which in turn reports to this wrapper as its
    // own delegate.
    page->setDelegate(navigation);
    navigation->setModalPresentationStyle(platform::UIModalPresentationStyle::FormSheet);
    // Held weakly, so a screen that has been dismissed and released no longer blocks the next one.
    loginNavigation_ = navigation;
    base->presentViewController(navigation, true);
}

void CBoxWrapper::complete(const std::optional<SignInError>& error) {
    // The handler is taken out and the member cleared before the call, so it runs at most once. It
    // may itself start a sign-in or sign-out that stores a new handler, which clearing afterwards
    // would erase.
    auto handler = std::move(completionBlock_);
    completionBlock_ = nullptr;
    if (handler) handler(error);
}

void CBoxWrapper::closeSignInScreenThenComplete(const std::optional<SignInError>& error) {
    auto base = oauth2SessionBaseVC_.lock();
    if (!base) {
        oauth2SessionBaseVC_.reset();
        return;
    }
    std::weak_ptr<CBoxWrapper> weak = std::static_pointer_cast<CBoxWrapper>(shared_from_this());
    // The sign-in state is reset before the handler runs, so the handler can begin another sign-in
    // at once.
    auto done = [weak, error] {
        auto self = weak.lock();
        if (!self) return;
        self->loginNavigation_.reset();
        self->oauth2SessionBaseVC_.reset();
        self->complete(error);
    };
    // If a screen is up, the handler waits for the dismissal to end; if it is gone already, there
    // is no dismissal to wait for.
    if (base->presentedViewController()) {
        base->dismissViewControllerAnimated(true, done);
    } else {
        done();
    }
}

void CBoxWrapper::boxAPIAuthenticationDidSucceed(const platform::Notification& notification) {
    (void)notification;
    // Stored before the check below, so the token is kept even when the screen that asked for it
    // has gone.
    storeSessionRefreshToken();
    if (oauth2SessionBaseVC_.expired()) return;
    closeSignInScreenThenComplete(std::nullopt);
}

void CBoxWrapper::boxAPIAuthenticationDidFail(const platform::Notification& notification) {
    // After a sign-out a session failure is expected and counts as no error. It must not be passed
    // on as a failed sign-in.
    if (isLogoutAction_) {
        complete(std::nullopt);
        return;
    }
    if (oauth2SessionBaseVC_.expired()) return;
    closeSignInScreenThenComplete(SignInError{kErrorDomainAuthentication, kErrorAuthentication, notification.userInfo});
}

void CBoxWrapper::boxAPIInitiateLogin(const platform::Notification& notification) {
    (void)notification;
    if (isLogoutAction_) {
        complete(std::nullopt);
        return;
    }
    // Shows nothing unless a sign-in has named a base screen that still exists, so a refresh that
    // fails in the background stays silent.
    presentSignInScreen();
}

void CBoxWrapper::boxAPITokensDidRefresh(const platform::Notification& notification) {
    (void)notification;
    // A refresh can replace the refresh token; without this the next run would start from the old
    // one.
    storeSessionRefreshToken();
}

void CBoxWrapper::boxAuthorizationNavigationControllerDidCanceled(BoxAuthorizationNavigationController& controller) {
    (void)controller;
    // If the tokens arrived before the cancel, the authenticated notification completes the
    // sign-in, and no error is given.
    if (CBoxClient::shared().isAuthorized()) return;
    if (completionBlock_) complete(SignInError{kErrorDomainSDK, kErrorUserClosed, {}});
}

void CBoxWrapper::logoutWithCompleteHandler(CompletionBlock handler) {
    completionBlock_ = std::move(handler);
    CBoxClient::shared().invalidateTokens();
    // The marker is written over the token and the item stays, so isLoggedIn reads the marker and
    // answers false.
    setRefreshTokenInKeychain(CBoxClient::kInvalidRefreshToken);
    // Stays set until the next sign-in, so that late session errors do not open the sign-in
    // screen.
    isLogoutAction_ = true;
    // The sign-out is local and waits for no reply, so the handler runs before this method
    // returns.
    complete(std::nullopt);
}
