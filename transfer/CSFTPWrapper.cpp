#include "transfer/CSFTPWrapper.h"

#include "core/CFileObject.h"
#include "core/NSStringExtension.h"
#include "platform/services/Bundle.h"
#include "platform/services/Container.h"
#include "platform/services/RunLoop.h"
#include "platform/services/WorkerThread.h"
#include "transfer/CSFTPConfig.h"
#include "transfer/CSFTPDeleteConfig.h"
#include "transfer/CSFTPHost.h"
#include "transfer/CSFTPListConfig.h"
#include "transfer/CSFTPMakeDirConfig.h"
#include "transfer/CSFTPProgressConfig.h"
#include "transfer/CSFTPRenameConfig.h"
#include "transfer/CSFTPTask.h"
#include "transfer/CTaskCenter.h"

#include <fcntl.h>
#include <libssh2.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>

namespace {

std::mutex& sharedMutex() {
    static std::mutex mutex;
    return mutex;
}

std::shared_ptr<CSFTPWrapper>& sharedInstance() {
    static std::shared_ptr<CSFTPWrapper> instance;
    return instance;
}

}  // namespace

// ---- class operations ---------------------------------------------------------

std::shared_ptr<CSFTPWrapper> CSFTPWrapper::shareSFTPWrapper() {
    std::lock_guard lock(sharedMutex());
    auto& instance = sharedInstance();
    if (!instance) {
        instance = std::make_shared<CSFTPWrapper>();
        installConnector(CTaskObject::kModeSFTP, instance);
    }
    return instance;
}

void CSFTPWrapper::initLibrary() {
    // A write to a connection the server has closed must not raise SIGPIPE:
    // each session sends through its own callback with MSG_NOSIGNAL
    // (CSFTPConfig), so the process's signal handling stays as it is.
    static std::once_flag once;
    std::call_once(once, [] { libssh2_init(0); });
}

std::recursive_mutex& CSFTPWrapper::sshLock() {
    static std::recursive_mutex lock;
    return lock;
}

std::string CSFTPWrapper::stringErrorCode(uint64_t code) {
    const char* key = nullptr;
    switch (code) {
    case 2: key = "Alert_List_Error_Key"; break;
    case 3: key = "Alert_Rename_Error_Key"; break;
    case 4: key = "Alert_MakeDir_Error_Key"; break;
    case 5: key = "Alert_Delete_Error_Key"; break;
    case 6: key = "Alert_Login_Error_Key"; break;
    case 7: key = "Alert_ServerTimeout_Error_Key"; break;
    case 8: key = "Alert_Web_Connection_Cannot_Find_To_Host_Key"; break;
    case 9: key = "Alert_Session_Error_Key"; break;
    case 10: key = "Alert_AuthMethod_Error_Key"; break;
    case 11: key = "Alert_Auth_Error_Key"; break;
    case 12: key = "Alert_OpenFileHandle_Error_Key"; break;
    case 13: key = "Alert_DNS_Error_Key"; break;
    default: return std::string();
    }
    std::string text = platform::Bundle::mainBundle().localizedString(key, "InfoPlist");
    return text == key ? std::string() : text;
}

std::string CSFTPWrapper::KnowhostFilePath() {
    const std::string folder = platform::Container::cachesPath() + "/ssh";
    const std::string path = folder + "/known_hosts";
    std::error_code ec;
    if (!std::filesystem::is_directory(folder, ec)) {
        std::filesystem::create_directories(folder, ec);
        const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_CLOEXEC, 0600);
        if (fd >= 0) ::close(fd);
    }
    return path;
}

// ---- fields -------------------------------------------------------------------

std::shared_ptr<CSFTPTask> CSFTPWrapper::currentUITaskObj() const {
    std::lock_guard lock(mutex_);
    return currentUITaskObj_;
}

void CSFTPWrapper::setCurrentUITaskObj(std::shared_ptr<CSFTPTask> task) {
    std::lock_guard lock(mutex_);
    currentUITaskObj_ = std::move(task);
}

void CSFTPWrapper::setCachedAuth(const std::string& threadName, std::shared_ptr<CSFTPHost> host) {
    std::lock_guard lock(sshLock());
    cachedAuths_[threadName] = std::move(host);
}

void CSFTPWrapper::removeCachedAuth(const std::string& threadName) {
    std::lock_guard lock(sshLock());
    cachedAuths_.erase(threadName);
}

std::shared_ptr<CSFTPHost> CSFTPWrapper::cachedAuth(const std::string& threadName) const {
    std::lock_guard lock(sshLock());
    auto it = cachedAuths_.find(threadName);
    return it == cachedAuths_.end() ? nullptr : it->second;
}

size_t CSFTPWrapper::cachedAuthCount() const {
    std::lock_guard lock(sshLock());
    return cachedAuths_.size();
}

// ---- browse requests ------------------------------------------------------------

std::shared_ptr<CSFTPTask> CSFTPWrapper::newBrowseTask(const std::weak_ptr<CSFTPWrapperDelegate>& target,
                                                       const std::shared_ptr<CSFTPHost>& host, uint64_t modeBit) {
    auto task = std::make_shared<CSFTPTask>();
    setCurrentUITaskObj(task);
    task->setHostObject(host);
    task->addTaskMode(modeBit);
    task->setDelegate(target);
    return task;
}

void CSFTPWrapper::browseLookupFailed(const std::shared_ptr<CSFTPTask>& task) {
    task->setErrorCode(CSFTPConfig::kErrorNameLookup);
    postInterface(std::make_shared<CSFTPWrapperInterface>(CSFTPWrapperInterface::kBrowseFailed, task));
}

bool CSFTPWrapper::launch(const std::shared_ptr<CSFTPTask>& task, const std::shared_ptr<CSFTPConfig>& operation,
                          Routine routine) {
    operation->setSftpTask(task);
    operation->setSftpWrapper(std::static_pointer_cast<CSFTPWrapper>(shared_from_this()));
    std::weak_ptr<CSFTPWrapper> weakSelf = std::static_pointer_cast<CSFTPWrapper>(shared_from_this());
    auto thread = platform::WorkerThread::create(NSStringExtension::stringWithGUUID(), [weakSelf, operation, routine] {
        if (auto self = weakSelf.lock()) self->runRoutine(routine, operation);
    });
    task->setTaskThread(thread);
    auto host = task->hostObject();
    if (!host) return false;
    host->setDelegate(operation);
    return host->loadIPAddress(host->hostAddress());
}

void CSFTPWrapper::targetListHostWithPathFillArray(const std::weak_ptr<CSFTPWrapperDelegate>& target,
                                                   const std::shared_ptr<CSFTPHost>& host, const std::string& path,
                                                   const std::shared_ptr<FileArray>& fillArray) {
    auto task = newBrowseTask(target, host, CTaskObject::kModeList);
    auto operation = CSFTPConfig::create<CSFTPListConfig>();
    operation->setListPath(path);
    operation->setFileArray(fillArray);
    if (!launch(task, operation, Routine::list)) browseLookupFailed(task);
}

void CSFTPWrapper::targetRenameHostFromNameToNameWithPath(const std::weak_ptr<CSFTPWrapperDelegate>& target,
                                                          const std::shared_ptr<CSFTPHost>& host,
                                                          const std::string& fromName, const std::string& toName,
                                                          const std::string& path) {
    auto task = newBrowseTask(target, host, CTaskObject::kModeRename);
    task->setRemoteFileName(toName);
    task->setRemoteFilePath(path);
    auto operation = CSFTPConfig::create<CSFTPRenameConfig>();
    operation->setTargetPath(path);
    operation->setSrcFileName(fromName);
    operation->setDecFileName(toName);
    if (!launch(task, operation, Routine::rename)) browseLookupFailed(task);
}

void CSFTPWrapper::targetMakedirHostDirectoryNameWithPath(const std::weak_ptr<CSFTPWrapperDelegate>& target,
                                                          const std::shared_ptr<CSFTPHost>& host,
                                                          const std::string& directoryName, const std::string& path) {
    auto task = newBrowseTask(target, host, CTaskObject::kModeMakeFolder);
    task->setRemoteFileName(directoryName);
    task->setRemoteFilePath(path);
    auto operation = CSFTPConfig::create<CSFTPMakeDirConfig>();
    operation->setDirName(directoryName);
    operation->setTargetPath(path);
    if (!launch(task, operation, Routine::makedir)) browseLookupFailed(task);
}

void CSFTPWrapper::targetDeleteHostDeleteArray(const std::weak_ptr<CSFTPWrapperDelegate>& target,
                                               const std::shared_ptr<CSFTPHost>& host,
                                               const std::vector<std::shared_ptr<CFileObject>>& deleteArray) {
    auto task = newBrowseTask(target, host, CTaskObject::kModeDelete);
    auto operation = CSFTPConfig::create<CSFTPDeleteConfig>();
    operation->setDeleteArray(deleteArray);
    if (!launch(task, operation, Routine::remove)) browseLookupFailed(task);
}

// ---- transfers --------------------------------------------------------------------

bool CSFTPWrapper::startTask(const std::shared_ptr<CTaskObject>& task) {
    setDelegate(CTaskCenter::sharedTaskCenter());
    auto sftpTask = std::dynamic_pointer_cast<CSFTPTask>(task);
    if (!task) return true;
    if (!sftpTask || !task->checkTaskMode(CTaskObject::kModeSFTP)) {
        task->setErrorCode(0);
        postTaskReport(TaskReport::failed, task);
        return true;
    }
    auto operation = CSFTPConfig::create<CSFTPProgressConfig>();
    Routine routine;
    if (task->checkTaskMode(CTaskObject::kModeDownload)) {
        routine = task->checkTaskMode(CTaskObject::kModeResume) ? Routine::resumeDownload : Routine::download;
    } else if (task->checkTaskMode(CTaskObject::kModeUpload)) {
        routine = task->checkTaskMode(CTaskObject::kModeResume) ? Routine::resumeUpload : Routine::upload;
    } else {
        // Neither direction: nothing to run.
        task->setErrorCode(0);
        failTaskBeforeStart(task, 0);
        return true;
    }
    if (!launch(sftpTask, operation, routine)) failTaskBeforeStart(task, CSFTPConfig::kErrorNameLookup);
    return true;
}

bool CSFTPWrapper::cancelTask(const std::shared_ptr<CTaskObject>& task) {
    setDelegate(CTaskCenter::sharedTaskCenter());
    auto sftpTask = std::dynamic_pointer_cast<CSFTPTask>(task);
    if (!sftpTask || !task->checkTaskMode(CTaskObject::kModeSFTP)) {
        if (task) {
            task->setErrorCode(0);
            postTaskReport(TaskReport::failed, task);
        }
        return true;
    }
    if (auto thread = sftpTask->taskThread()) {
        if (!thread->isFinished()) thread->cancel();
    }
    return true;
}

// ---- results ----------------------------------------------------------------------

void CSFTPWrapper::postInterface(std::shared_ptr<CSFTPWrapperInterface> envelope, bool wait) {
    std::weak_ptr<CSFTPWrapper> weakSelf = std::static_pointer_cast<CSFTPWrapper>(shared_from_this());
    auto deliver = [weakSelf, envelope] {
        if (auto self = weakSelf.lock()) self->wrapperInterface(envelope);
    };
    if (wait) {
        platform::RunLoop::main().postAndWait(std::move(deliver));
    } else {
        platform::RunLoop::main().post(std::move(deliver));
    }
}

void CSFTPWrapper::wrapperInterface(const std::shared_ptr<CSFTPWrapperInterface>& envelope) {
    if (!envelope) return;
    auto task = envelope->taskObj();
    if (!task) return;
    const int64_t type = envelope->wrapperInterface();
    if (type >= CSFTPWrapperInterface::kListed && type <= CSFTPWrapperInterface::kBrowseFailed) {
        auto browser = task->delegate().lock();
        if (!browser) return;
        switch (type) {
        case CSFTPWrapperInterface::kListed: browser->didTaskListArray(task, envelope->interfaceParam()); break;
        case CSFTPWrapperInterface::kRenamed: browser->didTaskRenamed(task); break;
        case CSFTPWrapperInterface::kDeleted: browser->didTaskDeleteFile(task); break;
        case CSFTPWrapperInterface::kFolderMade: browser->didTaskMakedDirectory(task); break;
        default: browser->didTaskErrorMessage(task, stringErrorCode(task->errorCode())); break;
        }
        return;
    }
    auto centre = delegate().lock();
    if (!centre) return;
    switch (type) {
    case CSFTPWrapperInterface::kStarted: centre->taskDidStarted(task); break;
    case CSFTPWrapperInterface::kCanceled: centre->taskDidCanceled(task); break;
    case CSFTPWrapperInterface::kFinished: centre->taskDidFinished(task); break;
    case CSFTPWrapperInterface::kFailed: centre->taskDidFailed(task); break;
    case CSFTPWrapperInterface::kProgress: centre->taskDidUpdateProgress(task); break;
    default: break;
    }
}

// ---- thread routines ----------------------------------------------------------------

void CSFTPWrapper::listThread(const std::shared_ptr<CSFTPConfig>& operation) { browseThread(Routine::list, operation); }
void CSFTPWrapper::renameThread(const std::shared_ptr<CSFTPConfig>& operation) {
    browseThread(Routine::rename, operation);
}
void CSFTPWrapper::deleteThread(const std::shared_ptr<CSFTPConfig>& operation) {
    browseThread(Routine::remove, operation);
}
void CSFTPWrapper::makedirThread(const std::shared_ptr<CSFTPConfig>& operation) {
    browseThread(Routine::makedir, operation);
}
void CSFTPWrapper::downloadThread(const std::shared_ptr<CSFTPConfig>& operation) {
    transferThread(Routine::download, operation);
}
void CSFTPWrapper::uploadThread(const std::shared_ptr<CSFTPConfig>& operation) {
    transferThread(Routine::upload, operation);
}
void CSFTPWrapper::resumeDownloadThread(const std::shared_ptr<CSFTPConfig>& operation) {
    transferThread(Routine::resumeDownload, operation);
}
void CSFTPWrapper::resumeUploadThread(const std::shared_ptr<CSFTPConfig>& operation) {
    transferThread(Routine::resumeUpload, operation);
}

void CSFTPWrapper::runRoutine(Routine routine, const std::shared_ptr<CSFTPConfig>& operation) {
    switch (routine) {
    case Routine::list:
    case Routine::rename:
    case Routine::remove:
    case Routine::makedir: browseThread(routine, operation); break;
    default: transferThread(routine, operation); break;
    }
}

void CSFTPWrapper::browseThread(Routine routine, const std::shared_ptr<CSFTPConfig>& operation) {
    int64_t answer = -1;
    int64_t successType = 0;
    uint64_t failureCode = 0;
    std::shared_ptr<FileArray> listed;
    switch (routine) {
    case Routine::list: {
        auto list = std::static_pointer_cast<CSFTPListConfig>(operation);
        answer = list->sftpList();
        successType = CSFTPWrapperInterface::kListed;
        listed = list->fileArray();
        break;
    }
    case Routine::rename:
        answer = std::static_pointer_cast<CSFTPRenameConfig>(operation)->sftpRename();
        successType = CSFTPWrapperInterface::kRenamed;
        failureCode = 3;
        break;
    case Routine::remove:
        answer = std::static_pointer_cast<CSFTPDeleteConfig>(operation)->sftpDelete();
        successType = CSFTPWrapperInterface::kDeleted;
        failureCode = 5;
        break;
    case Routine::makedir:
        answer = std::static_pointer_cast<CSFTPMakeDirConfig>(operation)->sftpMakeDir();
        successType = CSFTPWrapperInterface::kFolderMade;
        failureCode = 4;
        break;
    default: return;
    }
    // The session is not kept past its operation.
    operation->closeSession();
    auto task = operation->sftpTask();
    if (task) {
        if (answer == 0) {
            task->setErrorCode(0);
        } else if (failureCode != 0) {
            task->setErrorCode(failureCode);
        } else if (task->errorCode() == 0) {
            task->setErrorCode(2);
        }
        postInterface(std::make_shared<CSFTPWrapperInterface>(
            answer == 0 ? successType : CSFTPWrapperInterface::kBrowseFailed, task, answer == 0 ? listed : nullptr));
        if (auto thread = task->taskThread()) thread->cancel();
    }
}

void CSFTPWrapper::transferThread(Routine routine, const std::shared_ptr<CSFTPConfig>& operation) {
    auto task = operation->sftpTask();
    if (!task) return;
    auto transfer = std::static_pointer_cast<CSFTPProgressConfig>(operation);
    task->setErrorCode(0);
    postInterface(std::make_shared<CSFTPWrapperInterface>(CSFTPWrapperInterface::kStarted, task));
    int64_t answer = -1;
    bool download = false;
    switch (routine) {
    case Routine::download:
        download = true;
        answer = transfer->sftpDownload();
        break;
    case Routine::resumeDownload:
        download = true;
        answer = transfer->sftpResumeDownload();
        break;
    case Routine::upload: answer = transfer->sftpUpload(); break;
    case Routine::resumeUpload: answer = transfer->sftpResumeUpload(); break;
    default: break;
    }
    transfer->closeFileStream();
    transfer->closeSession();
    int64_t type;
    if (answer == -2) {
        task->setErrorCode(503);
        task->didCanceled();
        type = CSFTPWrapperInterface::kCanceled;
    } else if (answer == 0) {
        task->setErrorCode(0);
        task->didFinished();
        type = CSFTPWrapperInterface::kFinished;
    } else {
        task->setErrorCode(download ? 501 : 502);
        task->didFailed();
        type = CSFTPWrapperInterface::kFailed;
    }
    postInterface(std::make_shared<CSFTPWrapperInterface>(type, task));
    if (auto thread = task->taskThread()) thread->cancel();
}
