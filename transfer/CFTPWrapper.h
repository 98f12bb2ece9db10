#pragma once
#include "transfer/CFTPConnector.h"
#include "transfer/CFTPWrapperInterface.h"

#include <curl/curl.h>

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

class CServiceModule;
class CFileObject;
class CFTPConfig;
class CFTPHost;
class CFTPTask;
class CFTPWrapperDelegate;

// The FTP connector. The FTP browser lists, renames, deletes and creates
// remote entries through it, and FTP task records hand it their transfers.
// For every request it makes one operation object, resolves the server's
// name on the calling (main) thread, runs the operation on a worker thread of
// its own and brings every outcome back to the main thread as a result
// record: browse outcomes to the task record's browse delegate, transfer
// outcomes to the task centre. currentUITaskObj, wrapperInterface (delivers
// one record, main thread) and postInterface (carries a record there, from
// any thread; with wait, returns once it has been handled) come from
// CFTPConnector.
class CFTPWrapper : public CFTPConnector<CFTPWrapper, CFTPTask, CFTPWrapperInterface> {
public:
    // The process's connector, made on first use.
    static std::shared_ptr<CFTPWrapper> shareFTPWrapper();
    // The FTP service's module: its tasks and this connector.
    static CServiceModule serviceModule();

    // The localised text of an error code ("InfoPlist" table); the empty text
    // for codes without a text of their own.
    static std::string stringErrorCode(uint64_t code);
    // The localisation key of a code; empty for codes without one.
    static std::string errorKeyForCode(uint64_t code);
    // What the server said when it refused a failed browse operation's
    // session ("421 ..."); "" when it did not. The FTPS connector's too.
    static std::string browseFailureReply(const CFTPConfig& operation);

    // Browse operations (main thread). The browser becomes the task record's
    // delegate; the outcome comes back through it.
    void targetListHostWithPathFillArray(const std::shared_ptr<CFTPWrapperDelegate>& browser,
                                         const std::shared_ptr<CFTPHost>& host, const std::string& path,
                                         std::shared_ptr<FileArray> array);
    void targetRenameHostFromNameToNameWithPath(const std::shared_ptr<CFTPWrapperDelegate>& browser,
                                                const std::shared_ptr<CFTPHost>& host, const std::string& fromName,
                                                const std::string& toName, const std::string& path);
    void targetMakedirHostDirectoryNameWithPath(const std::shared_ptr<CFTPWrapperDelegate>& browser,
                                                const std::shared_ptr<CFTPHost>& host, const std::string& name,
                                                const std::string& path);
    void targetDeleteHostDeleteArray(const std::shared_ptr<CFTPWrapperDelegate>& browser,
                                     const std::shared_ptr<CFTPHost>& host, const FileArray& entries);

    // Transfers (main thread, through the FTP task records). Every task is
    // taken (true); a failure found before the transfer begins comes back as
    // a failed report.
    bool startTask(const std::shared_ptr<CTaskObject>& task) override;
    bool cancelTask(const std::shared_ptr<CTaskObject>& task) override;

    // Sets URL, user, password and port of a host record on a handle.
    static void setupCURLWithHostObject(CURL* handle, const CFTPHost& host);
    // The host part of an address as typed: "ftp://" put in front when
    // missing, then user, port and path dropped.
    static std::string hostPartOfAddress(const std::string& address);

private:
    friend class CFTPConnector<CFTPWrapper, CFTPTask, CFTPWrapperInterface>;
    static constexpr uint64_t kBrowseModeBits = 0;
    static constexpr const char* kBrowseThreadName = "ftp.browse";
    // Wires an operation to its task and this connector (main thread).
    void adopt(const std::shared_ptr<CFTPConfig>& operation, const std::shared_ptr<CFTPTask>& task);
    // A failed browse record names no text key: the task's code says why.
    static std::string browseFailureKey(const CFTPConfig& operation);
};
