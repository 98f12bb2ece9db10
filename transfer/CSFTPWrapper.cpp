/*
 * Runs SFTP work as operation objects, each tied to a task and to the shared connector. Browse
 * requests go to the base's browse helpers together with the operation method that does the work,
 * and small hooks settle thread names, failure codes and clean-up for those runs. Transfers enter
 * through startTask, which picks one of four thread routines by direction and resume state; all
 * four end in transferThread. The credential map and the session pool each have their own mutex.
 */
#include "transfer/CSFTPWrapper.h"

#include "core/CFileObject.h"
#include "core/NSStringExtension.h"
#include "platform/services/OwnedFolder.h"
#include "platform/services/Bundle.h"
#include "platform/services/Container.h"
#include "platform/services/FileManager.h"
#include "platform/services/RunLoop.h"
#include "platform/services/WorkerThread.h"
#include "transfer/CSFTPConfig.h"
#include "transfer/CSFTPDeleteConfig.h"
#include "transfer/CSFTPHost.h"
#include "transfer/CSFTPListConfig.h"
#include "transfer/CSFTPMakeDirConfig.h"
#include "transfer/CSFTPProgressConfig.h"
#include "transfer/CSFTPRenameConfig.h"
#include "transfer/CSFTPSessionPool.h"
#include "transfer/CSFTPTask.h"
#include "transfer/CTaskCenter.h"
#include "transfer/TaskErrorCode.h"

#include <libssh2.h>
#include "transfer/CServiceModule.h"

// ---- class operations ---------------------------------------------------------

std::shared_ptr<CSFTPWrapper> CSFTPWrapper::shareSFTPWrapper() { return sharedConnector(); }

CServiceModule CSFTPWrapper::serviceModule() {
    // The connector is handed over as a lambda, so describing the service does not by itself
    // create it.
    return CSFTPTask::serviceModule().completedWith(nullptr, [] { return shareSFTPWrapper(); });
}

void CSFTPWrapper::initLibrary() {
    // A write to a connection the server has closed must not raise SIGPIPE:
    // each session sends through its own callback with MSG_NOSIGNAL
    // (CSFTPConfig), so the process's signal handling stays as it is.
    // Process-wide: the library's own global start-up, once.
    static std::once_flag once;
    // call_once holds concurrent callers back until the first has finished, so none goes on with
    // the library half set up. Flags of 0 let libssh2 initialise its crypto library as well.
    std::call_once(once, [] { libssh2_init(0); });
}

std::string CSFTPWrapper::stringErrorCode(uint64_t code) {
    const char* key = nullptr;
    switch (code) {
    case TaskErrorCode::kList: key = "Alert_List_Error_Key"; break;
    case TaskErrorCode::kRename: key = "Alert_Rename_Error_Key"; break;
    case TaskErrorCode::kNewFolder: key = "Alert_MakeDir_Error_Key"; break;
    case TaskErrorCode::kDelete: key = "Alert_Delete_Error_Key"; break;
    case TaskErrorCode::kLogin: key = "Alert_Login_Error_Key"; break;
    case TaskErrorCode::kTimeout: key = "Alert_ServerTimeout_Error_Key"; break;
    case TaskErrorCode::kUnreachable: key = "Alert_Web_Connection_Cannot_Find_To_Host_Key"; break;
    case TaskErrorCode::kSession: key = "Alert_Session_Error_Key"; break;
    case TaskErrorCode::kAuthMethodRefused: key = "Alert_AuthMethod_Error_Key"; break;
    case TaskErrorCode::kAuthFailed: key = "Alert_Auth_Error_Key"; break;
    case TaskErrorCode::kOpenFile: key = "Alert_OpenFileHandle_Error_Key"; break;
    case TaskErrorCode::kNameLookup: key = "Alert_DNS_Error_Key"; break;
    // A code without a text returns here, so key is never null at the lookup below.
    default: return std::string();
    }
    std::string text = platform::Bundle::mainBundle().localizedString(key, "InfoPlist");
    // A lookup that finds no entry gives the key itself back. Turning that into an empty string
    // keeps raw key names off the screen.
    return text == key ? std::string() : text;
}

std::string CSFTPWrapper::KnowhostFilePath() {
    auto folder = platform::OwnedFolder::named("Library/Caches/ssh");
    // The file is created only when it is absent, so host keys already recorded are kept, and mode
    // 0600 limits it to its owner. If the folder is not ready no file is made, yet the path is
    // still returned.
    if (folder->ready() && !folder->attributesOfItem("known_hosts")) folder->createFileAtomically("known_hosts", {}, 0600);
    return folder->pathOf("known_hosts");
}

// ---- fields -------------------------------------------------------------------

void CSFTPWrapper::setCachedAuth(const std::string& threadName, std::shared_ptr<CSFTPHost> host) {
    std::lock_guard lock(cachedAuthsMutex_);
    // A second host under the same thread name replaces the first.
    cachedAuths_[threadName] = std::move(host);
}

void CSFTPWrapper::removeCachedAuth(const std::string& threadName) {
    std::lock_guard lock(cachedAuthsMutex_);
    cachedAuths_.erase(threadName);
}

std::shared_ptr<CSFTPHost> CSFTPWrapper::cachedAuth(const std::string& threadName) const {
    std::lock_guard lock(cachedAuthsMutex_);
    auto it = cachedAuths_.find(threadName);
    // The caller gets its own shared pointer, so the host stays alive even if another thread
    // removes the entry straight afterwards.
    return it == cachedAuths_.end() ? nullptr : it->second;
}

size_t CSFTPWrapper::cachedAuthCount() const {
    std::lock_guard lock(cachedAuthsMutex_);
    return cachedAuths_.size();
}

std::shared_ptr<CSFTPSessionPool> CSFTPWrapper::sessionPool() {
    // The lock covers both the test and the creation, so two threads asking for the first time get
    // the same pool.
    std::lock_guard lock(poolMutex_);
    if (!sessionPool_) sessionPool_ = CSFTPSessionPool::create();
    return sessionPool_;
}

// ---- connector hooks --------------------------------------------------------------

void CSFTPWrapper::adopt(const std::shared_ptr<CSFTPConfig>& operation, const std::shared_ptr<CSFTPTask>& task) {
    operation->setSftpTask(task);
    // shared_from_this() needs the connector to be owned by a shared_ptr already; on a plain
    // object it throws.
    operation->setSftpWrapper(std::static_pointer_cast<CSFTPWrapper>(shared_from_this()));
}

std::string CSFTPWrapper::newThreadName(const char* name) {
    (void)name;
    return NSStringExtension::stringWithGUUID();
}

// Only a listing lets the code already recorded win. With ownCode kList, a current kTimeout stays
// kTimeout and kNone becomes kList; with ownCode kRename the answer is kRename whatever current
// holds.
uint64_t CSFTPWrapper::browseFailureCode(uint64_t current, uint64_t ownCode) {
    if (ownCode != TaskErrorCode::kList) return ownCode;
    return current == TaskErrorCode::kNone ? TaskErrorCode::kList : current;
}

void CSFTPWrapper::threadDidEnd(CSFTPTask& task) {
    if (auto thread = task.taskThread()) thread->cancel();
}

std::string CSFTPWrapper::browseFailureKey(const CSFTPConfig& operation) {
    (void)operation;
    return {};
}

// ---- browse requests ------------------------------------------------------------

void CSFTPWrapper::targetListHostWithPathFillArray(const std::weak_ptr<CSFTPWrapperDelegate>& target,
                                                   const std::shared_ptr<CSFTPHost>& host, const std::string& path,
                                                   const std::shared_ptr<FileArray>& fillArray) {
    // Like the three requests that follow, this adds no checks of its own: target, host and path
    // reach the base as they were given.
    browseList(target, host, path, fillArray, &CSFTPListConfig::sftpList);
}

void CSFTPWrapper::targetRenameHostFromNameToNameWithPath(const std::weak_ptr<CSFTPWrapperDelegate>& target,
                                                          const std::shared_ptr<CSFTPHost>& host,
                                                          const std::string& fromName, const std::string& toName,
                                                          const std::string& path) {
    browseRename(target, host, fromName, toName, path, &CSFTPRenameConfig::sftpRename);
}

void CSFTPWrapper::targetMakedirHostDirectoryNameWithPath(const std::weak_ptr<CSFTPWrapperDelegate>& target,
                                                          const std::shared_ptr<CSFTPHost>& host,
                                                          const std::string& directoryName, const std::string& path) {
    browseMakeDir(target, host, directoryName, path, &CSFTPMakeDirConfig::sftpMakeDir);
}

void CSFTPWrapper::targetDeleteHostDeleteArray(const std::weak_ptr<CSFTPWrapperDelegate>& target,
                                               const std::shared_ptr<CSFTPHost>& host,
                                               const std::vector<std::shared_ptr<CFileObject>>& deleteArray) {
    browseDelete(target, host, deleteArray, &CSFTPDeleteConfig::sftpDelete);
}

// ---- transfers --------------------------------------------------------------------

bool CSFTPWrapper::startTask(const std::shared_ptr<CTaskObject>& task) {
    // Set ahead of the early returns, so that a failure reported below already has the task centre
    // as the connector's delegate.
    setDelegate(CTaskCenter::sharedTaskCenter());
    if (!task) return true;
    auto sftpTask = std::dynamic_pointer_cast<CSFTPTask>(task);
    // Both tests must pass: the object has to be a CSFTPTask, since its SFTP fields are used
    // below, and its mode must carry the SFTP bit.
    if (!sftpTask || !task->checkTaskMode(CTaskObject::kModeSFTP)) {
        reportForeignTask(task, false);
        return true;
    }
    const bool resume = task->continuesEarlierRun();
    // Stays null only on the branch that returns early. A download that continues an earlier run,
    // for example, gets resumeDownloadThread, and a fresh one gets downloadThread.
    void (CSFTPWrapper::*routine)(const std::shared_ptr<CSFTPConfig>&) = nullptr;
    if (task->isDownloadTask()) {
        routine = resume ? &CSFTPWrapper::resumeDownloadThread : &CSFTPWrapper::downloadThread;
    } else if (task->isUploadTask()) {
        routine = resume ? &CSFTPWrapper::resumeUploadThread : &CSFTPWrapper::uploadThread;
    } else {
        // No single direction (neither bit, or both): nothing to run.
        failTaskBeforeStart(task, TaskErrorCode::kNone);
        return true;
    }
    auto operation = CSFTPConfig::create<CSFTPProgressConfig>();
    adopt(operation, sftpTask);
    // The pool must be in place before launchTransfer, because the operation may then begin on its
    // worker thread.
    operation->setSessionPool(sessionPool());
    // The thread body holds the connector weakly and locks it only when it runs. If the connector
    // is gone by then, the routine is skipped.
    std::weak_ptr<CSFTPWrapper> weakSelf = std::static_pointer_cast<CSFTPWrapper>(shared_from_this());
    // A strong copy, typed as the base because the thread routines take a CSFTPConfig. The lambda
    // captures it, which keeps the operation alive after startTask returns.
    std::shared_ptr<CSFTPConfig> op = operation;
    launchTransfer(
        sftpTask, operation,
        [weakSelf, op, routine] {
            if (auto self = weakSelf.lock()) ((*self).*routine)(op);
        },
        NSStringExtension::stringWithGUUID());
    return true;
}

bool CSFTPWrapper::cancelTask(const std::shared_ptr<CTaskObject>& task) {
    setDelegate(CTaskCenter::sharedTaskCenter());
    auto sftpTask = std::dynamic_pointer_cast<CSFTPTask>(task);
    // A null task also lands here: the cast gives null and the test stops before task is
    // dereferenced. It is then ignored, while a task of another kind is reported.
    if (!sftpTask || !task->checkTaskMode(CTaskObject::kModeSFTP)) {
        if (task) reportForeignTask(task, false);
        return true;
    }
    if (auto thread = sftpTask->taskThread()) {
        // A task with no thread, or one whose thread has finished, needs no cancelling and is left
        // as it is.
        if (!thread->isFinished()) thread->cancel();
    }
    return true;
}

// ---- transfer thread routines -------------------------------------------------------

void CSFTPWrapper::downloadThread(const std::shared_ptr<CSFTPConfig>& operation) {
    // The failure code follows the direction alone, so a fresh and a resumed download both fail
    // with kDownloadFailed. The same holds for uploads and kUploadFailed.
    transferThread(operation, &CSFTPProgressConfig::sftpDownload, TaskErrorCode::kDownloadFailed);
}
void CSFTPWrapper::uploadThread(const std::shared_ptr<CSFTPConfig>& operation) {
    transferThread(operation, &CSFTPProgressConfig::sftpUpload, TaskErrorCode::kUploadFailed);
}
void CSFTPWrapper::resumeDownloadThread(const std::shared_ptr<CSFTPConfig>& operation) {
    transferThread(operation, &CSFTPProgressConfig::sftpResumeDownload, TaskErrorCode::kDownloadFailed);
}
void CSFTPWrapper::resumeUploadThread(const std::shared_ptr<CSFTPConfig>& operation) {
    transferThread(operation, &CSFTPProgressConfig::sftpResumeUpload, TaskErrorCode::kUploadFailed);
}

void CSFTPWrapper::transferThread(const std::shared_ptr<CSFTPConfig>& operation,
                                  TransferOutcome (CSFTPProgressConfig::*transfer)(), uint64_t failureCode) {
    auto task = operation->sftpTask();
    // Without a task there is nothing to report on, so the thread ends with no transfer and no
    // report.
    if (!task) return;
    // The cast is unchecked. It holds because startTask creates a CSFTPProgressConfig for these
    // routines; passing another kind of operation would be undefined behaviour.
    auto progress = std::static_pointer_cast<CSFTPProgressConfig>(operation);
    transferBody(
        task,
        [&] {
            // The outcome is taken before the clean-up, so closing cannot change what is returned.
            // The file stream is closed first and the session after it, whether the transfer
            // succeeded or failed.
            const TransferOutcome answer = ((*progress).*transfer)();
            progress->closeFileStream();
            progress->closeSession();
            return answer;
        },
        failureCode, TaskErrorCode::kCanceled);
}
