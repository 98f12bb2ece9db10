#pragma once
#include "transfer/CFTPConnector.h"
#include "transfer/CSFTPHost.h"
#include "transfer/CSFTPTask.h"
#include "transfer/CSFTPWrapperDelegate.h"
#include "transfer/CSFTPWrapperInterface.h"

#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

class CServiceModule;
class CFileObject;
class CSFTPConfig;
class CSFTPProgressConfig;
class CSFTPSessionPool;
class CTaskObject;

// The SFTP connector. The browser calls it to list, rename, delete and create
// remote entries; the task centre hands it SFTP transfers. Each request is
// one operation object on one worker thread named with a fresh GUID, started
// once the server's address has been looked up. Results come back to the
// main thread as CSFTPWrapperInterface records (CFTPConnector:
// currentUITaskObj, wrapperInterface, postInterface).
//
// Each operation makes its libssh2 calls under its session's own lock
// (CSFTPConfig), so sessions of different operations run side by side. The
// task centre's transfers to the same server and log-in share logged-in
// sessions through the connector's session pool (sessionPool()): a transfer
// that ends with its session sound leaves it there for the next one. Browse
// operations open and close a session of their own.
class CSFTPWrapper
    : public CFTPConnector<CSFTPWrapper, CSFTPTask, CSFTPWrapperInterface, CSFTPWrapperDelegate, CSFTPHost> {
public:
    // The connector, made on first use.
    static std::shared_ptr<CSFTPWrapper> shareSFTPWrapper();
    // The SFTP service's module: its tasks and this connector.
    static CServiceModule serviceModule();
    // The localised text of an error code ("InfoPlist"); empty outside 2..13.
    static std::string stringErrorCode(uint64_t code);
    // Caches/ssh/known_hosts, the folder and an empty file made when missing.
    static std::string KnowhostFilePath();
    // libssh2_init, once per process.
    static void initLibrary();

    CSFTPWrapper() = default;
    ~CSFTPWrapper() override = default;

    // Keyboard-interactive credentials by worker thread name.
    void setCachedAuth(const std::string& threadName, std::shared_ptr<CSFTPHost> host);
    void removeCachedAuth(const std::string& threadName);
    std::shared_ptr<CSFTPHost> cachedAuth(const std::string& threadName) const;
    size_t cachedAuthCount() const;

    // The idle sessions kept for the task centre's transfers, made on first
    // use.
    std::shared_ptr<CSFTPSessionPool> sessionPool();

    // Browse requests (main thread). The browser becomes the task's delegate
    // and hears the outcome.
    void targetListHostWithPathFillArray(const std::weak_ptr<CSFTPWrapperDelegate>& target,
                                         const std::shared_ptr<CSFTPHost>& host, const std::string& path,
                                         const std::shared_ptr<FileArray>& fillArray);
    void targetRenameHostFromNameToNameWithPath(const std::weak_ptr<CSFTPWrapperDelegate>& target,
                                                const std::shared_ptr<CSFTPHost>& host, const std::string& fromName,
                                                const std::string& toName, const std::string& path);
    void targetMakedirHostDirectoryNameWithPath(const std::weak_ptr<CSFTPWrapperDelegate>& target,
                                                const std::shared_ptr<CSFTPHost>& host,
                                                const std::string& directoryName, const std::string& path);
    void targetDeleteHostDeleteArray(const std::weak_ptr<CSFTPWrapperDelegate>& target,
                                     const std::shared_ptr<CSFTPHost>& host,
                                     const std::vector<std::shared_ptr<CFileObject>>& deleteArray);

    // Transfers (main thread). Every task is taken; a failure found before
    // the transfer begins comes back as a failed report.
    bool startTask(const std::shared_ptr<CTaskObject>& task) override;
    bool cancelTask(const std::shared_ptr<CTaskObject>& task) override;

    // Transfer thread routines, each the body of one worker thread: the start
    // report, the transfer, the ending transition and the end report.
    void downloadThread(const std::shared_ptr<CSFTPConfig>& operation);
    void uploadThread(const std::shared_ptr<CSFTPConfig>& operation);
    void resumeDownloadThread(const std::shared_ptr<CSFTPConfig>& operation);
    void resumeUploadThread(const std::shared_ptr<CSFTPConfig>& operation);

    // An SFTP address is looked up as the record holds it.
    static std::string hostPartOfAddress(const std::string& address) { return address; }

private:
    using Connector = CFTPConnector<CSFTPWrapper, CSFTPTask, CSFTPWrapperInterface, CSFTPWrapperDelegate, CSFTPHost>;
    friend Connector;
    static constexpr uint64_t kBrowseModeBits = 0;
    static constexpr const char* kBrowseThreadName = "sftp.browse";
    // A failed look-up leaves the task's thread in place, never started.
    static constexpr bool kKeepsUnstartedThread = true;

    // Wires an operation to its task and this connector.
    void adopt(const std::shared_ptr<CSFTPConfig>& operation, const std::shared_ptr<CSFTPTask>& task);
    template <class Operation>
    static std::shared_ptr<Operation> makeOperation();
    // Every worker thread is named with a fresh GUID.
    static std::string newThreadName(const char* name);
    // A listing keeps the session's own code (2 when it wrote none); rename,
    // delete and new folder report their own code whatever the session wrote.
    static uint64_t browseFailureCode(uint64_t current, uint64_t ownCode);
    // The session is not kept past its operation.
    template <class Operation>
    static void operationDidRun(Operation& operation) {
        operation.closeSession();
    }
    // The worker's thread is marked done.
    static void threadDidEnd(CSFTPTask& task);
    static std::string browseFailureKey(const CSFTPConfig& operation);

    void transferThread(const std::shared_ptr<CSFTPConfig>& operation, TransferOutcome (CSFTPProgressConfig::*transfer)(),
                        uint64_t failureCode);

    mutable std::mutex cachedAuthsMutex_;
    std::map<std::string, std::shared_ptr<CSFTPHost>> cachedAuths_;
    std::mutex poolMutex_;
    std::shared_ptr<CSFTPSessionPool> sessionPool_;
};

#include "transfer/CSFTPConfig.h"

template <class Operation>
std::shared_ptr<Operation> CSFTPWrapper::makeOperation() {
    return CSFTPConfig::create<Operation>();
}
