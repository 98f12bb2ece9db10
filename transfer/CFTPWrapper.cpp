#include "transfer/CFTPWrapper.h"

#include "core/CFileObject.h"
#include "platform/Bundle.h"
#include "platform/RunLoop.h"
#include "platform/WorkerThread.h"
#include "transfer/CFTPDeleteConfig.h"
#include "transfer/CFTPHost.h"
#include "transfer/CFTPListConfig.h"
#include "transfer/CFTPMakeDirConfig.h"
#include "transfer/CFTPProgressConfig.h"
#include "transfer/CFTPRenameConfig.h"
#include "transfer/CFTPTask.h"
#include "transfer/CTaskCenter.h"
#include "transfer/CFTPWrapperDelegate.h"
#include "transfer/CFTPWrapperInterface.h"

namespace {

std::mutex& sharedMutex() {
    static std::mutex m;
    return m;
}

std::shared_ptr<CFTPWrapper>& sharedSlot() {
    static std::shared_ptr<CFTPWrapper> slot;
    return slot;
}

}  // namespace

std::shared_ptr<CFTPWrapper> CFTPWrapper::shareFTPWrapper() {
    std::lock_guard<std::mutex> lock(sharedMutex());
    auto& slot = sharedSlot();
    if (!slot) {
        slot = std::make_shared<CFTPWrapper>();
        CWrapperObject::installConnector(CTaskObject::kModeFTP, slot);
    }
    return slot;
}

std::string CFTPWrapper::errorKeyForCode(uint64_t code) {
    switch (code) {
    case 2:
        return "Alert_List_Error_Key";
    case 3:
        return "Alert_Rename_Error_Key";
    case 4:
        return "Alert_MakeDir_Error_Key";
    case 5:
        return "Alert_Delete_Error_Key";
    case 6:
        return "Alert_Message_LoginFailed_Key";
    case 7:
        return "Alert_ServerTimeout_Error_Key";
    case 8:
        return "Alert_Web_Connection_Host_Error_Key";
    case 13:
        return "Alert_DNS_Error_Key";
    default:
        return "";
    }
}

std::string CFTPWrapper::stringErrorCode(uint64_t code) {
    const std::string key = errorKeyForCode(code);
    if (key.empty()) return "";
    return platform::Bundle::mainBundle().localizedString(key, "InfoPlist");
}

std::shared_ptr<CFTPTask> CFTPWrapper::currentUITaskObj() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return currentUITaskObj_;
}

std::string CFTPWrapper::hostPartOfAddress(const std::string& address) {
    std::string text = address.rfind("ftp://", 0) == 0 ? address : "ftp://" + address;
    std::string rest = text.substr(6);
    const size_t end = rest.find_first_of("/?#");
    std::string authority = rest.substr(0, end);
    const size_t at = authority.rfind('@');
    if (at != std::string::npos) authority.erase(0, at + 1);
    if (!authority.empty() && authority[0] == '[') {
        const size_t close = authority.find(']');
        return close == std::string::npos ? authority.substr(1) : authority.substr(1, close - 1);
    }
    const size_t colon = authority.find(':');
    if (colon != std::string::npos) authority.erase(colon);
    return authority;
}

void CFTPWrapper::setupCURLWithHostObject(CURL* handle, const CFTPHost& host) {
    if (!handle) return;
    const std::string url = "ftp://" + host.hostAddress().value_or("");
    curl_easy_setopt(handle, CURLOPT_URL, url.c_str());
    const auto user = host.userName();
    if (user && !user->empty()) {
        curl_easy_setopt(handle, CURLOPT_USERNAME, user->c_str());
        const auto password = host.userPassword();
        if (password && !password->empty()) curl_easy_setopt(handle, CURLOPT_PASSWORD, password->c_str());
    }
    curl_easy_setopt(handle, CURLOPT_PORT, static_cast<long>(host.hostPort()));
}

bool CFTPWrapper::lookUpHost(const std::shared_ptr<CFTPConfig>& operation, const std::shared_ptr<CFTPHost>& host) {
    if (!host) return false;
    host->setDelegate(operation);
    const std::string name = hostPartOfAddress(host->hostAddress().value_or(""));
    host->setHostAddress(name);
    if (name.empty()) return false;
    // The answer reaches the operation before the call returns; a resolved
    // address starts the task's thread.
    return host->loadIPAddress(name) && operation->hostIPAddress().has_value();
}

std::shared_ptr<CFTPTask> CFTPWrapper::makeBrowseTask(uint64_t mode, const std::shared_ptr<CFTPWrapperDelegate>& browser,
                                                      const std::shared_ptr<CFTPHost>& host) {
    auto task = std::make_shared<CFTPTask>();
    task->setHostObject(host);
    task->setTaskMode(mode);
    task->setDelegate(browser);
    std::lock_guard<std::mutex> lock(mutex_);
    currentUITaskObj_ = task;
    return task;
}

void CFTPWrapper::runBrowse(const std::shared_ptr<CFTPTask>& task, const std::shared_ptr<CFTPConfig>& operation,
                            std::function<int()> run, int64_t successType, uint64_t ownCode,
                            std::shared_ptr<void> successParam) {
    operation->setFtpTask(task);
    operation->setFtpWrapper(std::static_pointer_cast<CFTPWrapper>(shared_from_this()));
    std::weak_ptr<CFTPWrapper> weakSelf = std::static_pointer_cast<CFTPWrapper>(shared_from_this());
    std::weak_ptr<CFTPTask> weakTask = task;
    auto body = [weakSelf, weakTask, operation, run = std::move(run), successType, ownCode, successParam] {
        const int answer = run();
        auto self = weakSelf.lock();
        if (!self) return;
        auto record = std::make_shared<CFTPWrapperInterface>(successType, weakTask);
        if (auto t = weakTask.lock()) {
            if (answer == 0) {
                t->setErrorCode(0);
            } else {
                record->setWrapperInterface(CFTPWrapperInterface::kBrowseFailed);
                if (t->errorCode() == CTaskObject::kErrorOther) t->setErrorCode(ownCode);
            }
        } else if (answer != 0) {
            record->setWrapperInterface(CFTPWrapperInterface::kBrowseFailed);
        }
        if (answer == 0) record->setInterfaceParam(successParam);
        self->postInterface(record);
    };
    task->setTaskThread(platform::WorkerThread::create("ftp.browse", std::move(body)));
    if (!lookUpHost(operation, task->hostObject())) {
        task->setTaskThread(nullptr);
        task->setErrorCode(CTaskObject::kErrorNameLookup);
        postInterface(std::make_shared<CFTPWrapperInterface>(CFTPWrapperInterface::kBrowseFailed, task));
    }
}

void CFTPWrapper::targetListHostWithPathFillArray(const std::shared_ptr<CFTPWrapperDelegate>& browser,
                                                  const std::shared_ptr<CFTPHost>& host, const std::string& path,
                                                  std::shared_ptr<FileArray> array) {
    auto task = makeBrowseTask(CTaskObject::kModeList, browser, host);
    auto op = std::make_shared<CFTPListConfig>();
    op->setListPath(path);
    op->setFileArray(array);
    runBrowse(task, op, [op] { return op->ftpList(); }, CFTPWrapperInterface::kListed, 2, array);
}

void CFTPWrapper::targetRenameHostFromNameToNameWithPath(const std::shared_ptr<CFTPWrapperDelegate>& browser,
                                                         const std::shared_ptr<CFTPHost>& host,
                                                         const std::string& fromName, const std::string& toName,
                                                         const std::string& path) {
    auto task = makeBrowseTask(CTaskObject::kModeRename, browser, host);
    task->setRemoteFileName(toName);
    task->setRemoteFilePath(path);
    auto op = std::make_shared<CFTPRenameConfig>();
    op->setTargetPath(path);
    op->setSrcFileName(fromName);
    op->setDecFileName(toName);
    runBrowse(task, op, [op] { return op->ftpRename(); }, CFTPWrapperInterface::kRenamed, 3);
}

void CFTPWrapper::targetMakedirHostDirectoryNameWithPath(const std::shared_ptr<CFTPWrapperDelegate>& browser,
                                                         const std::shared_ptr<CFTPHost>& host,
                                                         const std::string& name, const std::string& path) {
    auto task = makeBrowseTask(CTaskObject::kModeMakeFolder, browser, host);
    task->setRemoteFileName(name);
    task->setRemoteFilePath(path);
    auto op = std::make_shared<CFTPMakeDirConfig>();
    op->setDirName(name);
    op->setTargetPath(path);
    runBrowse(task, op, [op] { return op->ftpMakeDir(); }, CFTPWrapperInterface::kMadeFolder, 4);
}

void CFTPWrapper::targetDeleteHostDeleteArray(const std::shared_ptr<CFTPWrapperDelegate>& browser,
                                              const std::shared_ptr<CFTPHost>& host, const FileArray& entries) {
    auto task = makeBrowseTask(CTaskObject::kModeDelete, browser, host);
    auto op = std::make_shared<CFTPDeleteConfig>();
    op->setDeleteArray(entries);
    runBrowse(task, op, [op] { return op->ftpDelete(); }, CFTPWrapperInterface::kDeleted, 5);
}

void CFTPWrapper::postInterface(std::shared_ptr<CFTPWrapperInterface> record, bool wait) {
    auto self = std::static_pointer_cast<CFTPWrapper>(shared_from_this());
    auto deliver = [self, record] { self->wrapperInterface(record); };
    if (wait) platform::RunLoop::main().postAndWait(deliver);
    else platform::RunLoop::main().post(deliver);
}

void CFTPWrapper::wrapperInterface(const std::shared_ptr<CFTPWrapperInterface>& record) {
    if (!record) return;
    auto task = record->taskObj().lock();
    if (!task) return;
    const int64_t type = record->wrapperInterface();
    if (type >= CFTPWrapperInterface::kListed && type <= CFTPWrapperInterface::kBrowseFailed) {
        // Only the latest browse operation is answered.
        if (task != currentUITaskObj()) return;
        auto browser = task->delegate().lock();
        if (!browser) return;
        switch (type) {
        case CFTPWrapperInterface::kListed:
            browser->didTaskListArray(task, std::static_pointer_cast<FileArray>(record->interfaceParam()));
            break;
        case CFTPWrapperInterface::kRenamed:
            browser->didTaskRenamed(task);
            break;
        case CFTPWrapperInterface::kDeleted:
            browser->didTaskDeleteFile(task);
            break;
        case CFTPWrapperInterface::kMadeFolder:
            browser->didTaskMakedDirectory(task);
            break;
        default:
            browser->didTaskErrorMessage(task, stringErrorCode(task->errorCode()));
            break;
        }
        return;
    }
    auto receiver = delegate().lock();
    if (!receiver) return;
    switch (type) {
    case CFTPWrapperInterface::kTransferStarted:
        receiver->taskDidStarted(task);
        break;
    case CFTPWrapperInterface::kTransferCanceled:
        receiver->taskDidCanceled(task);
        break;
    case CFTPWrapperInterface::kTransferFinished:
        receiver->taskDidFinished(task);
        break;
    case CFTPWrapperInterface::kTransferFailed:
        receiver->taskDidFailed(task);
        break;
    case CFTPWrapperInterface::kTransferProgress:
        receiver->taskDidUpdateProgress(task);
        break;
    default:
        break;
    }
}

bool CFTPWrapper::startTask(const std::shared_ptr<CTaskObject>& task) {
    if (!task) return false;
    setDelegate(CTaskCenter::sharedTaskCenter());
    auto ftpTask = std::dynamic_pointer_cast<CFTPTask>(task);
    if (!ftpTask || !task->checkTaskMode(CTaskObject::kModeFTP)) {
        reportForeignTask(task);
        return true;
    }
    auto op = std::make_shared<CFTPProgressConfig>();
    op->setFtpTask(ftpTask);
    op->setFtpWrapper(std::static_pointer_cast<CFTPWrapper>(shared_from_this()));
    const bool download = task->checkTaskMode(CTaskObject::kModeDownload);
    const bool resume = task->checkTaskMode(CTaskObject::kModeResume);
    std::function<int()> run;
    if (download) run = resume ? std::function<int()>([op] { return op->ftpResumeDownload(); })
                               : std::function<int()>([op] { return op->ftpDownload(); });
    else run = resume ? std::function<int()>([op] { return op->ftpResumeUpload(); })
                      : std::function<int()>([op] { return op->ftpUpload(); });
    const uint64_t failureCode = download ? 501 : 502;
    std::weak_ptr<CFTPWrapper> weakSelf = std::static_pointer_cast<CFTPWrapper>(shared_from_this());
    auto body = [weakSelf, ftpTask, op, run = std::move(run), failureCode] {
        auto self = weakSelf.lock();
        if (!self) return;
        ftpTask->setErrorCode(0);
        self->postInterface(std::make_shared<CFTPWrapperInterface>(CFTPWrapperInterface::kTransferStarted, ftpTask));
        const int answer = run();
        int64_t type = CFTPWrapperInterface::kTransferFinished;
        if (answer == -2) {
            ftpTask->didCanceled();
            ftpTask->setErrorCode(0);
            type = CFTPWrapperInterface::kTransferCanceled;
        } else if (answer == 0) {
            ftpTask->didFinished();
            ftpTask->setErrorCode(0);
        } else {
            ftpTask->didFailed();
            ftpTask->setErrorCode(failureCode);
            type = CFTPWrapperInterface::kTransferFailed;
        }
        self->postInterface(std::make_shared<CFTPWrapperInterface>(type, ftpTask));
    };
    ftpTask->setTaskThread(platform::WorkerThread::create("ftp.transfer", std::move(body)));
    if (!lookUpHost(op, ftpTask->hostObject())) {
        ftpTask->setTaskThread(nullptr);
        ftpTask->setErrorCode(CTaskObject::kErrorNameLookup);
        ftpTask->didFailed();
        postInterface(std::make_shared<CFTPWrapperInterface>(CFTPWrapperInterface::kTransferFailed, ftpTask));
    }
    return true;
}

void CFTPWrapper::reportForeignTask(const std::shared_ptr<CTaskObject>& task) {
    task->setErrorCode(0);
    task->didFailed();
    if (auto ftpTask = std::dynamic_pointer_cast<CFTPTask>(task))
        postInterface(std::make_shared<CFTPWrapperInterface>(CFTPWrapperInterface::kTransferFailed, ftpTask));
    else
        postTaskReport(TaskReport::failed, task);
}

bool CFTPWrapper::cancelTask(const std::shared_ptr<CTaskObject>& task) {
    if (!task) return false;
    setDelegate(CTaskCenter::sharedTaskCenter());
    auto ftpTask = std::dynamic_pointer_cast<CFTPTask>(task);
    if (ftpTask && task->checkTaskMode(CTaskObject::kModeFTP)) {
        // The transfer ends at its next progress call: the task's status
        // already carries the cancel bit.
        if (auto thread = ftpTask->taskThread()) thread->cancel();
        return true;
    }
    reportForeignTask(task);
    return true;
}
