#pragma once
#include "transfer/CWrapperObject.h"

#include <curl/curl.h>

#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

class CFileObject;
class CFTPConfig;
class CFTPSConfig;
class CFTPSHost;
class CFTPSTask;
class CFTPSWrapperDelegate;
class CFTPSWrapperInterface;
class CFTPWrapper;

// The FTPS connector: the FTP connector's twin over TLS. The FTPS browser
// lists, renames, deletes and creates remote entries through it, and FTPS
// task records hand it their transfers. Every request is one operation
// object on a worker thread of its own, after the server's name was looked
// up on the calling (main) thread; every outcome comes back to the main
// thread as a result record. Only a listing asks the certificate question
// (type 6); every other operation fails on a certificate the check refuses.
class CFTPSWrapper : public CWrapperObject {
public:
    using FileArray = std::vector<std::shared_ptr<CFileObject>>;

    // The process's connector, made on first use; it serves the FTPS service
    // bit of the connector table.
    static std::shared_ptr<CFTPSWrapper> shareFTPSWrapper();

    // The texts of the FTP connector, code for code.
    static std::string stringErrorCode(uint64_t code);

    std::shared_ptr<CFTPSTask> currentUITaskObj() const;
    // Never set by the connector.
    int64_t lastError() const { return lastError_; }

    // Browse operations (main thread). The browser becomes the task record's
    // delegate; the outcome comes back through it.
    void targetListHostWithPathFillArray(const std::shared_ptr<CFTPSWrapperDelegate>& browser,
                                         const std::shared_ptr<CFTPSHost>& host, const std::string& path,
                                         std::shared_ptr<FileArray> array);
    void targetRenameHostFromNameToNameWithPath(const std::shared_ptr<CFTPSWrapperDelegate>& browser,
                                                const std::shared_ptr<CFTPSHost>& host, const std::string& fromName,
                                                const std::string& toName, const std::string& path);
    void targetMakedirHostDirectoryNameWithPath(const std::shared_ptr<CFTPSWrapperDelegate>& browser,
                                                const std::shared_ptr<CFTPSHost>& host, const std::string& name,
                                                const std::string& path);
    void targetDeleteHostDeleteArray(const std::shared_ptr<CFTPSWrapperDelegate>& browser,
                                     const std::shared_ptr<CFTPSHost>& host, const FileArray& entries);

    // Transfers (main thread, through the FTPS task records). Every task is
    // taken; a failure found before the transfer begins comes back as a
    // failed report.
    bool startTask(const std::shared_ptr<CTaskObject>& task) override;
    bool cancelTask(const std::shared_ptr<CTaskObject>& task) override;

    // The lock screen goes up: a listing waiting for the certificate answer
    // ends as if the user had refused. True when one was waiting.
    bool cancelCertificateQuestion();

    // Delivers one result record (main thread).
    void wrapperInterface(const std::shared_ptr<CFTPSWrapperInterface>& record);
    // Carries a record to the main thread; with wait, returns once it has
    // been handled there. Safe from any thread.
    void postInterface(std::shared_ptr<CFTPSWrapperInterface> record, bool wait = false);

    // Sets URL ("ftps://" with implicit TLS), user, password and port of a
    // host record on a handle; TLS stays required and verified by libcurl.
    static void setupCURLWithHostObject(CURL* handle, const CFTPSHost& host);
    // The host part of an address as typed ("ftp://" or "ftps://" in front
    // or not); user, port and path dropped.
    static std::string hostPartOfAddress(const std::string& address);

private:
    bool lookUpHost(const std::shared_ptr<CFTPConfig>& operation, const std::shared_ptr<CFTPSHost>& host);
    std::shared_ptr<CFTPSTask> makeBrowseTask(uint64_t mode, const std::shared_ptr<CFTPSWrapperDelegate>& browser,
                                              const std::shared_ptr<CFTPSHost>& host);
    // Wires the operation to the task and this connector (main thread).
    template <class Operation>
    void adopt(const std::shared_ptr<Operation>& operation, const std::shared_ptr<CFTPSTask>& task);
    template <class Operation>
    void runBrowse(const std::shared_ptr<CFTPSTask>& task, const std::shared_ptr<Operation>& operation,
                   std::function<int()> run, int64_t successType, uint64_t ownCode,
                   std::shared_ptr<void> successParam = nullptr);
    // The FTP transfer code posts its progress and chain records through an
    // FTP connector; this one carries them to the task centre.
    std::shared_ptr<CFTPWrapper> transferRelay();

    mutable std::mutex mutex_;
    std::shared_ptr<CFTPSTask> currentUITaskObj_;
    std::shared_ptr<CFTPWrapper> relay_;
    std::shared_ptr<CWrapperObjectDelegate> relayReceiver_;
    int64_t lastError_ = 0;
};
