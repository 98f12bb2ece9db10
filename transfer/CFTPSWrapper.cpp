/*
 * Carries browse requests and transfers from the main thread to FTPS operations, and their results
 * back. A request is wired to its task and this connector by adopt(), runs through an entry point
 * that prepares TLS first, and ends as a record delivered by wrapperInterface(). The shared FTP
 * connector supplies the browse and transfer machinery; this code adds the TLS choices, the
 * certificate question and its cancelling. A question goes to the browser only while its task is
 * still the current browse task, and is refused otherwise.
 */
#include "transfer/CFTPSWrapper.h"

#include "core/CFileObject.h"
#include "core/Utils.h"
#include "platform/services/Bundle.h"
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
#include "transfer/TaskErrorCode.h"
#include "transfer/CServiceModule.h"

namespace {

// The text of a browse failure whose cause the TLS half knows better than
// the error code does; empty otherwise.
std::string tlsFailureKey(const CFTPSConfig& operation) {
    // A refused TLS session is tested first, so it decides the text when both flags are set.
    if (operation.tlsRefused()) return "Alert_FTPS_TLS_Refused_Key";
    if (operation.certificateRefused()) return "Alert_FTPS_Certificate_Error_Key";
    return "";
}

}  // namespace

std::shared_ptr<CFTPSWrapper> CFTPSWrapper::shareFTPSWrapper() { return sharedConnector(); }

CServiceModule CFTPSWrapper::serviceModule() {
    // Completes the task's description with a function rather than the connector itself, so asking
    // for the module does not create the connector.
    return CFTPSTask::serviceModule().completedWith(nullptr, [] { return shareFTPSWrapper(); });
}

std::string CFTPSWrapper::stringErrorCode(uint64_t code) { return CFTPWrapper::stringErrorCode(code); }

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
        // libcurl copies the string, so the local URL may go out of scope.
        curl_easy_setopt(handle, CURLOPT_URL, url.c_str());
    }
    curl_easy_setopt(handle, CURLOPT_USE_SSL, static_cast<long>(CURLUSESSL_ALL));
    curl_easy_setopt(handle, CURLOPT_SSL_VERIFYPEER, 1L);
    // The value 2 makes libcurl require that the certificate names the host; VERIFYPEER alone
    // checks just the chain of issuers.
    curl_easy_setopt(handle, CURLOPT_SSL_VERIFYHOST, 2L);
}

// The operation must already be owned by a shared pointer, since observeExit() calls
// shared_from_this() on it.
template <class Operation>
void CFTPSWrapper::adopt(const std::shared_ptr<Operation>& operation, const std::shared_ptr<CFTPSTask>& task) {
    operation->setFtpTask(task);
    operation->setFtpsWrapper(std::static_pointer_cast<CFTPSWrapper>(shared_from_this()));
    // The setting is read once per operation (writing "NO" when absent).
    operation->setIsImplicit(Utils::switchValueForKey(Utils::kImplicitConnKey));
    operation->observeExit();
}

std::string CFTPSWrapper::browseFailureKey(const CFTPSConfig& operation) {
    return tlsFailureKey(operation);
}

std::string CFTPSWrapper::browseFailureReply(const CFTPConfig& operation) {
    return CFTPWrapper::browseFailureReply(operation);
}

void CFTPSWrapper::targetListHostWithPathFillArray(const std::shared_ptr<CFTPSWrapperDelegate>& browser,
                                                   const std::shared_ptr<CFTPSHost>& host, const std::string& path,
                                                   std::shared_ptr<FileArray> array) {
    // The FTPS entry point has to be the one passed: ftpList() would skip beginTLS() and the
    // turning of a refusal into an empty listing.
    browseList(browser, host, path, array, &CFTPSListConfig::ftpsList);
}

void CFTPSWrapper::targetRenameHostFromNameToNameWithPath(const std::shared_ptr<CFTPSWrapperDelegate>& browser,
                                                          const std::shared_ptr<CFTPSHost>& host,
                                                          const std::string& fromName, const std::string& toName,
                                                          const std::string& path) {
    browseRename(browser, host, fromName, toName, path, &CFTPSRenameConfig::ftpsRename);
}

void CFTPSWrapper::targetMakedirHostDirectoryNameWithPath(const std::shared_ptr<CFTPSWrapperDelegate>& browser,
                                                          const std::shared_ptr<CFTPSHost>& host,
                                                          const std::string& name, const std::string& path) {
    browseMakeDir(browser, host, name, path, &CFTPSMakeDirConfig::ftpsMakeDir);
}

void CFTPSWrapper::targetDeleteHostDeleteArray(const std::shared_ptr<CFTPSWrapperDelegate>& browser,
                                               const std::shared_ptr<CFTPSHost>& host, const FileArray& entries) {
    browseDelete(browser, host, entries, &CFTPSDeleteConfig::ftpsDelete);
}

// Walks from the current browse task to its record and from there to the operation. A missing
// link, or an operation that is not showing the question, gives false and cancels nothing. The
// question itself is not answered here: the listing's worker thread is cancelled.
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

void CFTPSWrapper::wrapperInterface(const std::shared_ptr<CFTPSWrapperInterface>& record) {
    if (!record) return;
    const int64_t type = record->wrapperInterface();
    auto task = record->taskObj().lock();
    if (type == CFTPSWrapperInterface::kCertificateQuestion) {
        auto operation = record->interfaceParamAs<std::shared_ptr<CFTPSConfig>>();
        auto browser = task ? std::dynamic_pointer_cast<CFTPSWrapperDelegate>(task->delegate().lock()) : nullptr;
        // Comparing with the current task keeps a late question from an earlier listing out of the
        // browser, which may have moved on. Such a question, like one whose browser has gone, is
        // answered with a refusal.
        if (operation && browser && task == currentUITaskObj()) {
            browser->didTaskRecvCertConfig(task, operation);
        } else if (operation) {
            // Nobody can answer: the listing must not wait for ever.
            operation->setUserOpt(CFTPSConfig::kUserOptRefuse);
        }
        return;
    }
    Connector::wrapperInterface(record);
}

bool CFTPSWrapper::startTask(const std::shared_ptr<CTaskObject>& task) {
    setDelegate(CTaskCenter::sharedTaskCenter());
    auto ftpsTask = std::dynamic_pointer_cast<CFTPSTask>(task);
    // The order of the tests matters: a null task leaves ftpsTask empty, so evaluation stops
    // before task is dereferenced.
    if (!ftpsTask || !task->checkTaskMode(CTaskObject::kModeFTPS) || !ftpsTask->ftpsHostObject() ||
        !task->transferDirection()) {
        // Not an FTPS task, one without a server record, or one of no single
        // direction (a task file may hold both bits).
        if (task) reportForeignTask(task, true);
        return true;
    }

    auto op = std::make_shared<CFTPSProgressConfig>();
    adopt(op, ftpsTask);
    // Direction and resume state are read here, before the transfer starts, and copied into the
    // closure, so later changes to the task cannot switch the method.
    const bool upload = task->isUploadTask();
    const bool resume = task->continuesEarlierRun();
    // Capturing op by value keeps the operation alive as long as the closure. An upload that
    // continues an earlier run, for instance, calls ftpsResumeUpload() and carries kUploadFailed
    // as its failure code.
    auto run = [op, upload, resume] {
        if (upload) return resume ? op->ftpsResumeUpload() : op->ftpsUpload();
        return resume ? op->ftpsResumeDownload() : op->ftpsDownload();
    };
    const uint64_t failureCode = upload ? TaskErrorCode::kUploadFailed : TaskErrorCode::kDownloadFailed;
    runTransfer(ftpsTask, op, run, failureCode, upload ? "ftps.upload" : "ftps.download");
    return true;
}

// Cancelling only signals the worker thread and does not wait for it. A task without a thread is
// left as it is, and the answer is still true.
bool CFTPSWrapper::cancelTask(const std::shared_ptr<CTaskObject>& task) {
    setDelegate(CTaskCenter::sharedTaskCenter());
    auto ftpsTask = std::dynamic_pointer_cast<CFTPSTask>(task);
    if (ftpsTask && task->checkTaskMode(CTaskObject::kModeFTPS)) {
        if (auto thread = ftpsTask->taskThread()) thread->cancel();
        return true;
    }
    if (task) reportForeignTask(task, false);
    return true;
}
