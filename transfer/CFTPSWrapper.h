#pragma once
#include "transfer/CFTPConnector.h"
#include "transfer/CFTPSTask.h"
#include "transfer/CFTPSWrapperInterface.h"

#include <curl/curl.h>

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

class CServiceModule;
class CFileObject;
class CFTPConfig;
class CFTPSConfig;
class CFTPSHost;
class CFTPSWrapperDelegate;

// The FTPS connector: the FTP connector's twin over TLS. The FTPS browser
// lists, renames, deletes and creates remote entries through it, and FTPS
// task records hand it their transfers. Every request is one operation
// object on a worker thread of its own, after the server's name was looked
// up on the calling (main) thread; every outcome comes back to the main
// thread as a result record. Only a listing asks the certificate question
// (type 6); every other operation fails on a certificate the check refuses.
// currentUITaskObj and postInterface (carries a record to the main thread,
// from any thread; with wait, returns once it has been handled) come from
// CFTPConnector.
class CFTPSWrapper : public CFTPConnector<CFTPSWrapper, CFTPSTask, CFTPSWrapperInterface> {
public:
    // The process's connector, made on first use.
    static std::shared_ptr<CFTPSWrapper> shareFTPSWrapper();
    // The FTPS service's module: its tasks and this connector.
    static CServiceModule serviceModule();

    // The texts of the FTP connector, code for code.
    static std::string stringErrorCode(uint64_t code);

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

    // Delivers one result record (main thread): the certificate question
    // here, every other record as the FTP connector does.
    void wrapperInterface(const std::shared_ptr<CFTPSWrapperInterface>& record);

    // Sets URL ("ftps://" with implicit TLS), user, password and port of a
    // host record on a handle; TLS stays required and verified by libcurl.
    static void setupCURLWithHostObject(CURL* handle, const CFTPSHost& host);
    // The host part of an address as typed ("ftp://" or "ftps://" in front
    // or not); user, port and path dropped.
    static std::string hostPartOfAddress(const std::string& address);

private:
    using Connector = CFTPConnector<CFTPSWrapper, CFTPSTask, CFTPSWrapperInterface>;
    friend Connector;
    static constexpr uint64_t kBrowseModeBits = CTaskObject::kModeFTPS;
    static constexpr const char* kBrowseThreadName = "ftps.browse";
    // Wires an operation to its task and this connector (main thread): the
    // implicit-TLS setting, read once per operation, and the end on "cURL
    // Exit Thread!".
    template <class Operation>
    void adopt(const std::shared_ptr<Operation>& operation, const std::shared_ptr<CFTPSTask>& task);
    // A failed browse record carries the text key of a cause the TLS half
    // knows better than the error code does; "" otherwise.
    static std::string browseFailureKey(const CFTPSConfig& operation);
    // A server that refuses the session does so before TLS begins, in the
    // same words as to FTP: the FTP connector's reading.
    static std::string browseFailureReply(const CFTPConfig& operation);

    int64_t lastError_ = 0;
};
