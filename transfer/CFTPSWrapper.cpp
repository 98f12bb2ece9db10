#include "transfer/CFTPSWrapper.h"

#include "core/CFileObject.h"
#include "core/Utils.h"
#include "platform/Bundle.h"
#include "platform/RunLoop.h"
#include "platform/WorkerThread.h"
#include "transfer/CFTPSDeleteConfig.h"
#include "transfer/CFTPSHost.h"
#include "transfer/CFTPSListConfig.h"
#include "transfer/CFTPSMakeDirConfig.h"
#include "transfer/CFTPSProgressConfig.h"
#include "transfer/CFTPSRenameConfig.h"
#include "transfer/CFTPSTask.h"
#include "transfer/CFTPSWrapperDelegate.h"
#include "transfer/CFTPSWrapperInterface.h"
#include "transfer/CFTPWrapper.h"
#include "transfer/CTaskCenter.h"

namespace {

std::mutex& sharedMutex() {
    static std::mutex m;
    return m;
}

std::shared_ptr<CFTPSWrapper>& sharedSlot() {
    static std::shared_ptr<CFTPSWrapper> slot;
    return slot;
}

// The text of a browse failure whose cause the TLS half knows better than
// the error code does; empty otherwise.
std::string tlsFailureKey(const CFTPSConfig& operation) {
    if (operation.tlsRefused()) return "Alert_FTPS_TLS_Refused_Key";
    if (operation.certificateRefused()) return "Alert_FTPS_Certificate_Error_Key";
    return "";
}

}  // namespace

std::shared_ptr<CFTPSWrapper> CFTPSWrapper::shareFTPSWrapper() {
    std::lock_guard<std::mutex> lock(sharedMutex());
    auto& slot = sharedSlot();
    if (!slot) {
        slot = std::make_shared<CFTPSWrapper>();
        CWrapperObject::installConnector(CTaskObject::kModeFTPS, slot);
    }
    return slot;
}

std::string CFTPSWrapper::stringErrorCode(uint64_t code) { return CFTPWrapper::stringErrorCode(code); }

std::shared_ptr<CFTPSTask> CFTPSWrapper::currentUITaskObj() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return currentUITaskObj_;
}

std::string CFTPSWrapper::hostPartOfAddress(const std::string& address) {
    // The FTP rule reads the host part after "ftp://"; an "ftps://" typed by
    // the user is read the same way.
    if (address.rfind("ftps://", 0) == 0) return CFTPWrapper::hostPartOfAddress("ftp://" + address.substr(7));
    return CFTPWrapper::hostPartOfAddress(address);
}

void CFTPSWrapper::setupCURLWithHostObject(CURL* handle, const CFTPSHost& host) {
    if (!handle) return;
    CFTPWrapper::setupCURLWithHostObject(handle, host);
    if (Utils::switchValueForKey(Utils::kImplicitConnKey)) {
        const std::string url = "ftps://" + hostPartOfAddress(host.hostAddress().value_or(""));
        curl_easy_setopt(handle, CURLOPT_URL, url.c_str());
    }
    curl_easy_setopt(handle, CURLOPT_USE_SSL, static_cast<long>(CURLUSESSL_ALL));
    curl_easy_setopt(handle, CURLOPT_SSL_VERIFYPEER, 1L);
    curl_easy_setopt(handle, CURLOPT_SSL_VERIFYHOST, 2L);
}

bool CFTPSWrapper::lookUpHost(const std::shared_ptr<CFTPConfig>& operation, const std::shared_ptr<CFTPSHost>& host) {
    if (!host) return false;
    host->setDelegate(operation);
    const std::string name = hostPartOfAddress(host->hostAddress().value_or(""));
    host->setHostAddress(name);
    if (name.empty()) return false;
    // The answer reaches the operation before the call returns; a resolved
    // address starts the task's thread.
    return host->loadIPAddress(name) && operation->hostIPAddress().has_value();
}

std::shared_ptr<CFTPSTask> CFTPSWrapper::makeBrowseTask(uint64_t mode,
                                                        const std::shared_ptr<CFTPSWrapperDelegate>& browser,
                                                        const std::shared_ptr<CFTPSHost>& host) {
    auto task = std::make_shared<CFTPSTask>();
    task->setHostObject(host);
    task->setTaskMode(mode | CTaskObject::kModeFTPS);
    task->setDelegate(browser);
    std::lock_guard<std::mutex> lock(mutex_);
    currentUITaskObj_ = task;
    return task;
}

template <class Operation>
void CFTPSWrapper::adopt(const std::shared_ptr<Operation>& operation, const std::shared_ptr<CFTPSTask>& task) {
    operation->setFtpTask(task);
    operation->setFtpsWrapper(std::static_pointer_cast<CFTPSWrapper>(shared_from_this()));
    // The setting is read once per operation (writing "NO" when absent).
    operation->setIsImplicit(Utils::switchValueForKey(Utils::kImplicitConnKey));
    operation->observeExit();
}

template <class Operation>
void CFTPSWrapper::runBrowse(const std::shared_ptr<CFTPSTask>& task, const std::shared_ptr<Operation>& operation,
                             std::function<int()> run, int64_t successType, uint64_t ownCode,
                             std::shared_ptr<void> successParam) {
    adopt(operation, task);
    std::weak_ptr<CFTPSWrapper> weakSelf = std::static_pointer_cast<CFTPSWrapper>(shared_from_this());
    std::weak_ptr<CFTPSTask> weakTask = task;
    auto body = [weakSelf, weakTask, operation, run = std::move(run), successType, ownCode, successParam] {
        const int answer = run();
        auto self = weakSelf.lock();
        if (!self) return;
        auto record = std::make_shared<CFTPSWrapperInterface>(successType, weakTask);
        if (answer == 0) {
            if (auto t = weakTask.lock()) t->setErrorCode(0);
            record->setInterfaceParam(successParam);
        } else {
            record->setWrapperInterface(CFTPSWrapperInterface::kBrowseFailed);
            if (auto t = weakTask.lock()) {
                if (t->errorCode() == CTaskObject::kErrorOther) t->setErrorCode(ownCode);
            }
            const std::string key = tlsFailureKey(*operation);
            if (!key.empty()) record->setInterfaceParam(std::make_shared<std::string>(key));
        }
        self->postInterface(record);
    };
    task->setTaskThread(platform::WorkerThread::create("ftps.browse", std::move(body)));
    if (!lookUpHost(operation, task->ftpsHostObject())) {
        task->setTaskThread(nullptr);
        task->setErrorCode(CTaskObject::kErrorNameLookup);
        postInterface(std::make_shared<CFTPSWrapperInterface>(CFTPSWrapperInterface::kBrowseFailed, task));
    }
}

void CFTPSWrapper::targetListHostWithPathFillArray(const std::shared_ptr<CFTPSWrapperDelegate>& browser,
                                                   const std::shared_ptr<CFTPSHost>& host, const std::string& path,
                                                   std::shared_ptr<FileArray> array) {
    auto task = makeBrowseTask(CTaskObject::kModeList, browser, host);
    auto op = std::make_shared<CFTPSListConfig>();
    op->setListPath(path);
    op->setFileArray(array);
    runBrowse(task, op, [op] { return op->ftpsList(); }, CFTPSWrapperInterface::kListed, 2, array);
}

void CFTPSWrapper::targetRenameHostFromNameToNameWithPath(const std::shared_ptr<CFTPSWrapperDelegate>& browser,
                                                          const std::shared_ptr<CFTPSHost>& host,
                                                          const std::string& fromName, const std::string& toName,
                                                          const std::string& path) {
    auto task = makeBrowseTask(CTaskObject::kModeRename, browser, host);
    task->setRemoteFileName(toName);
    task->setRemoteFilePath(path);
    auto op = std::make_shared<CFTPSRenameConfig>();
    op->setTargetPath(path);
    op->setSrcFileName(fromName);
    op->setDecFileName(toName);
    runBrowse(task, op, [op] { return op->ftpsRename(); }, CFTPSWrapperInterface::kRenamed, 3);
}

void CFTPSWrapper::targetMakedirHostDirectoryNameWithPath(const std::shared_ptr<CFTPSWrapperDelegate>& browser,
                                                          const std::shared_ptr<CFTPSHost>& host,
                                                          const std::string& name, const std::string& path) {
    auto task = makeBrowseTask(CTaskObject::kModeMakeFolder, browser, host);
    task->setRemoteFileName(name);
    task->setRemoteFilePath(path);
    auto op = std::make_shared<CFTPSMakeDirConfig>();
    op->setDirName(name);
    op->setTargetPath(path);
    runBrowse(task, op, [op] { return op->ftpsMakeDir(); }, CFTPSWrapperInterface::kMadeFolder, 4);
}

void CFTPSWrapper::targetDeleteHostDeleteArray(const std::shared_ptr<CFTPSWrapperDelegate>& browser,
                                               const std::shared_ptr<CFTPSHost>& host, const FileArray& entries) {
    auto task = makeBrowseTask(CTaskObject::kModeDelete, browser, host);
    auto op = std::make_shared<CFTPSDeleteConfig>();
    op->setDeleteArray(entries);
    runBrowse(task, op, [op] { return op->ftpsDelete(); }, CFTPSWrapperInterface::kDeleted, 5);
}

bool CFTPSWrapper::cancelCertificateQuestion() {
    auto task = currentUITaskObj();
    auto host = task ? task->hostObject() : nullptr;
    if (!host) return false;
    // The record's resolver delegate is the operation that asked for its address.
    auto operation = std::dynamic_pointer_cast<CFTPSConfig>(host->delegate().lock());
    if (!operation || !operation->isShowTrust()) return false;
    auto thread = task->taskThread();
    if (!thread) return false;
    thread->cancel();
    return true;
}

void CFTPSWrapper::postInterface(std::shared_ptr<CFTPSWrapperInterface> record, bool wait) {
    auto self = std::static_pointer_cast<CFTPSWrapper>(shared_from_this());
    auto deliver = [self, record] { self->wrapperInterface(record); };
    if (wait) platform::RunLoop::main().postAndWait(deliver);
    else platform::RunLoop::main().post(deliver);
}

void CFTPSWrapper::wrapperInterface(const std::shared_ptr<CFTPSWrapperInterface>& record) {
    if (!record) return;
    const int64_t type = record->wrapperInterface();
    auto task = record->taskObj().lock();
    if (type == CFTPSWrapperInterface::kCertificateQuestion) {
        auto operation = std::static_pointer_cast<CFTPSConfig>(record->interfaceParam());
        auto browser = task ? std::dynamic_pointer_cast<CFTPSWrapperDelegate>(task->delegate().lock()) : nullptr;
        if (operation && browser && task == currentUITaskObj()) {
            browser->didTaskRecvCertConfig(task, operation);
        } else if (operation) {
            // Nobody can answer: the listing must not wait for ever.
            operation->setUserOpt(CFTPSConfig::kUserOptRefuse);
        }
        return;
    }
    if (!task) return;
    if (type >= CFTPSWrapperInterface::kListed && type <= CFTPSWrapperInterface::kBrowseFailed) {
        // Only the latest browse operation is answered.
        if (task != currentUITaskObj()) return;
        auto browser = task->delegate().lock();
        if (!browser) return;
        switch (type) {
        case CFTPSWrapperInterface::kListed:
            browser->didTaskListArray(task, std::static_pointer_cast<FileArray>(record->interfaceParam()));
            break;
        case CFTPSWrapperInterface::kRenamed:
            browser->didTaskRenamed(task);
            break;
        case CFTPSWrapperInterface::kDeleted:
            browser->didTaskDeleteFile(task);
            break;
        case CFTPSWrapperInterface::kMadeFolder:
            browser->didTaskMakedDirectory(task);
            break;
        default: {
            auto key = std::static_pointer_cast<std::string>(record->interfaceParam());
            const std::string text = key && !key->empty()
                                         ? platform::Bundle::mainBundle().localizedString(*key, "InfoPlist")
                                         : stringErrorCode(task->errorCode());
            browser->didTaskErrorMessage(task, text);
            break;
        }
        }
        return;
    }
    auto receiver = delegate().lock();
    if (!receiver) return;
    switch (type) {
    case CFTPSWrapperInterface::kTransferStarted:
        receiver->taskDidStarted(task);
        break;
    case CFTPSWrapperInterface::kTransferCanceled:
        receiver->taskDidCanceled(task);
        break;
    case CFTPSWrapperInterface::kTransferFinished:
        receiver->taskDidFinished(task);
        break;
    case CFTPSWrapperInterface::kTransferFailed:
        receiver->taskDidFailed(task);
        break;
    case CFTPSWrapperInterface::kTransferProgress:
        receiver->taskDidUpdateProgress(task);
        break;
    default:
        break;
    }
}

namespace {

// Hands what the relay receives to the FTPS connector's delegate of the
// moment, so both roads end at the same receiver.
class RelayReceiver : public CWrapperObjectDelegate {
public:
    explicit RelayReceiver(std::weak_ptr<CFTPSWrapper> owner) : owner_(std::move(owner)) {}
    void taskDidStarted(const std::shared_ptr<CTaskObject>& task) override {
        if (auto r = receiver()) r->taskDidStarted(task);
    }
    void taskDidUpdateProgress(const std::shared_ptr<CTaskObject>& task) override {
        if (auto r = receiver()) r->taskDidUpdateProgress(task);
    }
    void taskDidFinished(const std::shared_ptr<CTaskObject>& task) override {
        if (auto r = receiver()) r->taskDidFinished(task);
    }
    void taskDidFailed(const std::shared_ptr<CTaskObject>& task) override {
        if (auto r = receiver()) r->taskDidFailed(task);
    }
    void taskDidCanceled(const std::shared_ptr<CTaskObject>& task) override {
        if (auto r = receiver()) r->taskDidCanceled(task);
    }

private:
    std::shared_ptr<CWrapperObjectDelegate> receiver() const {
        auto owner = owner_.lock();
        return owner ? owner->delegate().lock() : nullptr;
    }
    std::weak_ptr<CFTPSWrapper> owner_;
};

}  // namespace

std::shared_ptr<CFTPWrapper> CFTPSWrapper::transferRelay() {
    std::lock_guard<std::mutex> lock(mutex_);
    if (!relay_) {
        relay_ = std::make_shared<CFTPWrapper>();
        relayReceiver_ = std::make_shared<RelayReceiver>(std::static_pointer_cast<CFTPSWrapper>(shared_from_this()));
        relay_->setDelegate(relayReceiver_);
    }
    return relay_;
}

bool CFTPSWrapper::startTask(const std::shared_ptr<CTaskObject>& task) {
    setDelegate(CTaskCenter::sharedTaskCenter());
    auto ftpsTask = std::dynamic_pointer_cast<CFTPSTask>(task);
    if (!ftpsTask || !task->checkTaskMode(CTaskObject::kModeFTPS) || !ftpsTask->ftpsHostObject()) {
        if (task) {
            task->setErrorCode(0);
            task->didFailed();
        }
        if (ftpsTask) postInterface(std::make_shared<CFTPSWrapperInterface>(CFTPSWrapperInterface::kTransferFailed, ftpsTask));
        else if (task) postTaskReport(TaskReport::failed, task);
        return true;
    }

    auto op = std::make_shared<CFTPSProgressConfig>();
    adopt(op, ftpsTask);
    op->setFtpWrapper(transferRelay());

    const bool upload = task->checkTaskMode(CTaskObject::kModeUpload);
    const bool resume = task->checkTaskMode(CTaskObject::kModeResume);
    std::weak_ptr<CFTPSWrapper> weakSelf = std::static_pointer_cast<CFTPSWrapper>(shared_from_this());
    std::weak_ptr<CFTPSTask> weakTask = ftpsTask;
    auto body = [weakSelf, weakTask, op, upload, resume] {
        auto self = weakSelf.lock();
        auto t = weakTask.lock();
        if (!self || !t) return;
        t->setErrorCode(0);
        self->postInterface(std::make_shared<CFTPSWrapperInterface>(CFTPSWrapperInterface::kTransferStarted, t));
        int answer;
        if (upload) answer = resume ? op->ftpsResumeUpload() : op->ftpsUpload();
        else answer = resume ? op->ftpsResumeDownload() : op->ftpsDownload();
        int64_t type;
        if (answer == -2) {
            t->didCanceled();
            t->setErrorCode(0);
            type = CFTPSWrapperInterface::kTransferCanceled;
        } else if (answer == 0) {
            t->didFinished();
            t->setErrorCode(0);
            type = CFTPSWrapperInterface::kTransferFinished;
        } else {
            t->didFailed();
            t->setErrorCode(upload ? 502 : 501);
            type = CFTPSWrapperInterface::kTransferFailed;
        }
        self->postInterface(std::make_shared<CFTPSWrapperInterface>(type, t));
    };
    ftpsTask->setTaskThread(platform::WorkerThread::create(upload ? "ftps.upload" : "ftps.download", std::move(body)));
    if (!lookUpHost(op, ftpsTask->ftpsHostObject())) {
        ftpsTask->setTaskThread(nullptr);
        failTaskBeforeStart(task, CTaskObject::kErrorNameLookup);
    }
    return true;
}

bool CFTPSWrapper::cancelTask(const std::shared_ptr<CTaskObject>& task) {
    setDelegate(CTaskCenter::sharedTaskCenter());
    auto ftpsTask = std::dynamic_pointer_cast<CFTPSTask>(task);
    if (ftpsTask && task->checkTaskMode(CTaskObject::kModeFTPS)) {
        if (auto thread = ftpsTask->taskThread()) thread->cancel();
        return true;
    }
    if (task) {
        task->setErrorCode(0);
        if (ftpsTask) postInterface(std::make_shared<CFTPSWrapperInterface>(CFTPSWrapperInterface::kTransferFailed, ftpsTask));
        else postTaskReport(TaskReport::failed, task);
    }
    return true;
}
