/*
 * Turns requests from the FTP browser and from FTP tasks into operation objects and hands them to
 * the base connector to run. A browse call only picks the operation method, while a transfer is
 * first checked and then given one of four run functions, by direction and by whether it continues
 * an earlier run. Cancelling asks the task's thread to stop and does not wait for it. The static
 * helpers turn error codes into localised text and a host record into curl settings.
 */
#include "transfer/CFTPWrapper.h"

#include "core/CFileObject.h"
#include "platform/services/Bundle.h"
#include "platform/services/WorkerThread.h"
#include "transfer/CFTPDeleteConfig.h"
#include "transfer/CFTPHost.h"
#include "transfer/CFTPListConfig.h"
#include "transfer/CFTPMakeDirConfig.h"
#include "transfer/CFTPProgressConfig.h"
#include "transfer/CFTPRenameConfig.h"
#include "transfer/CFTPTask.h"
#include "transfer/CTaskCenter.h"
#include "transfer/TaskErrorCode.h"
#include "transfer/CFTPWrapperDelegate.h"
#include "transfer/CFTPWrapperInterface.h"
#include "transfer/CServiceModule.h"

std::shared_ptr<CFTPWrapper> CFTPWrapper::shareFTPWrapper() { return sharedConnector(); }

CServiceModule CFTPWrapper::serviceModule() {
    // The connector is passed as a function, so building the module does not create it.
    return CFTPTask::serviceModule().completedWith(nullptr, [] { return shareFTPWrapper(); });
}

std::string CFTPWrapper::errorKeyForCode(uint64_t code) {
    switch (code) {
    case TaskErrorCode::kList:
        return "Alert_List_Error_Key";
    case TaskErrorCode::kRename:
        return "Alert_Rename_Error_Key";
    case TaskErrorCode::kNewFolder:
        return "Alert_MakeDir_Error_Key";
    case TaskErrorCode::kDelete:
        return "Alert_Delete_Error_Key";
    case TaskErrorCode::kLogin:
        return "Alert_Message_LoginFailed_Key";
    case TaskErrorCode::kTimeout:
        return "Alert_ServerTimeout_Error_Key";
    case TaskErrorCode::kUnreachable:
        return "Alert_Web_Connection_Host_Error_Key";
    case TaskErrorCode::kNameLookup:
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

// For example, "user:pw@host:2121/pub" gets the scheme in front, loses its first six characters
// again, is cut to "user:pw@host:2121", then to "host:2121", and comes back as "host".
std::string CFTPWrapper::hostPartOfAddress(const std::string& address) {
    std::string text = address.rfind("ftp://", 0) == 0 ? address : "ftp://" + address;
    std::string rest = text.substr(6);
    // The path goes first, so that an '@' or ':' inside it is not taken for the end of the user
    // part or the start of a port. Without any of these characters the whole rest is kept.
    const size_t end = rest.find_first_of("/?#");
    std::string authority = rest.substr(0, end);
    // The last '@' counts, because a user name may contain one itself: "me@home@host" gives
    // "host".
    const size_t at = authority.rfind('@');
    if (at != std::string::npos) authority.erase(0, at + 1);
    // A bracketed IPv6 address contains colons, so it must be handled before the port search
    // below. "[a:b]:21" gives "a:b", and without a closing bracket everything after the opening
    // one is returned.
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
    const std::string url = "ftp://" + hostPartOfAddress(host.hostAddress().value_or(""));
    // curl copies string options, so the local strings may go away when this method returns.
    curl_easy_setopt(handle, CURLOPT_URL, url.c_str());
    const auto user = host.userName();
    // A password is set only along with a user name; without a name, neither option is touched.
    if (user && !user->empty()) {
        curl_easy_setopt(handle, CURLOPT_USERNAME, user->c_str());
        const auto password = host.userPassword();
        if (password && !password->empty()) curl_easy_setopt(handle, CURLOPT_PASSWORD, password->c_str());
    }
    // The record's port is the one that counts, since a port typed into the address was dropped
    // above. The cast is needed because curl_easy_setopt is variadic and reads a long for this
    // option.
    curl_easy_setopt(handle, CURLOPT_PORT, static_cast<long>(host.hostPort()));
}

void CFTPWrapper::adopt(const std::shared_ptr<CFTPConfig>& operation, const std::shared_ptr<CFTPTask>& task) {
    operation->setFtpTask(task);
    // shared_from_this needs this connector to be owned by a shared_ptr already, and it yields the
    // base type, hence the cast.
    operation->setFtpWrapper(std::static_pointer_cast<CFTPWrapper>(shared_from_this()));
}

std::string CFTPWrapper::browseFailureKey(const CFTPConfig& operation) {
    (void)operation;
    return {};
}

std::string CFTPWrapper::browseFailureReply(const CFTPConfig& operation) { return operation.refusedReply(); }

void CFTPWrapper::targetListHostWithPathFillArray(const std::shared_ptr<CFTPWrapperDelegate>& browser,
                                                  const std::shared_ptr<CFTPHost>& host, const std::string& path,
                                                  std::shared_ptr<FileArray> array) {
    browseList(browser, host, path, array, &CFTPListConfig::ftpList);
}

void CFTPWrapper::targetRenameHostFromNameToNameWithPath(const std::shared_ptr<CFTPWrapperDelegate>& browser,
                                                         const std::shared_ptr<CFTPHost>& host,
                                                         const std::string& fromName, const std::string& toName,
                                                         const std::string& path) {
    browseRename(browser, host, fromName, toName, path, &CFTPRenameConfig::ftpRename);
}

void CFTPWrapper::targetMakedirHostDirectoryNameWithPath(const std::shared_ptr<CFTPWrapperDelegate>& browser,
                                                         const std::shared_ptr<CFTPHost>& host,
                                                         const std::string& name, const std::string& path) {
    browseMakeDir(browser, host, name, path, &CFTPMakeDirConfig::ftpMakeDir);
}

void CFTPWrapper::targetDeleteHostDeleteArray(const std::shared_ptr<CFTPWrapperDelegate>& browser,
                                              const std::shared_ptr<CFTPHost>& host, const FileArray& entries) {
    browseDelete(browser, host, entries, &CFTPDeleteConfig::ftpDelete);
}

bool CFTPWrapper::startTask(const std::shared_ptr<CTaskObject>& task) {
    if (!task) return false;
    // Set before the checks, so that the task centre is already in place when a task is turned
    // down and reported.
    setDelegate(CTaskCenter::sharedTaskCenter());
    auto ftpTask = std::dynamic_pointer_cast<CFTPTask>(task);
    // Not an FTP task, or one of no single direction (a task file may hold
    // both bits): nothing runs.
    if (!ftpTask || !task->checkTaskMode(CTaskObject::kModeFTP) || !task->transferDirection()) {
        reportForeignTask(task, true);
        return true;
    }
    auto op = std::make_shared<CFTPProgressConfig>();
    adopt(op, ftpTask);
    const bool download = task->isDownloadTask();
    const bool resume = task->continuesEarlierRun();
    // Each lambda has a type of its own, so both arms are spelled out as std::function to give the
    // conditional a common type. Capturing op by value keeps the operation alive for as long as
    // the run function exists.
    std::function<TransferOutcome()> run;
    if (download) run = resume ? std::function<TransferOutcome()>([op] { return op->ftpResumeDownload(); })
                               : std::function<TransferOutcome()>([op] { return op->ftpDownload(); });
    else run = resume ? std::function<TransferOutcome()>([op] { return op->ftpResumeUpload(); })
                      : std::function<TransferOutcome()>([op] { return op->ftpUpload(); });
    const uint64_t failureCode = download ? TaskErrorCode::kDownloadFailed : TaskErrorCode::kUploadFailed;
    runTransfer(ftpTask, op, std::move(run), failureCode, "ftp.transfer");
    return true;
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
    reportForeignTask(task, true);
    return true;
}
