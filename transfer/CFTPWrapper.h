#pragma once
#include "transfer/CWrapperObject.h"

#include <curl/curl.h>

#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

class CFileObject;
class CFTPConfig;
class CFTPHost;
class CFTPTask;
class CFTPWrapperDelegate;
class CFTPWrapperInterface;

// The FTP connector. The FTP browser lists, renames, deletes and creates
// remote entries through it, and FTP task records hand it their transfers.
// For every request it makes one operation object, resolves the server's
// name on the calling (main) thread, runs the operation on a worker thread of
// its own and brings every outcome back to the main thread as a result
// record: browse outcomes to the task record's browse delegate, transfer
// outcomes to the task centre.
class CFTPWrapper : public CWrapperObject {
public:
    using FileArray = std::vector<std::shared_ptr<CFileObject>>;

    // The process's connector, made on first use; it serves the FTP service
    // bit of the connector table.
    static std::shared_ptr<CFTPWrapper> shareFTPWrapper();

    // The localised text of an error code ("InfoPlist" table); the empty text
    // for codes without a text of their own.
    static std::string stringErrorCode(uint64_t code);
    // The localisation key of a code; empty for codes without one.
    static std::string errorKeyForCode(uint64_t code);

    // The task record of the latest browse operation.
    std::shared_ptr<CFTPTask> currentUITaskObj() const;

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

    // Delivers one result record (main thread).
    void wrapperInterface(const std::shared_ptr<CFTPWrapperInterface>& record);
    // Carries a record to the main thread; with wait, returns once it has
    // been handled there. Safe from any thread.
    void postInterface(std::shared_ptr<CFTPWrapperInterface> record, bool wait = false);

    // Sets URL, user, password and port of a host record on a handle.
    static void setupCURLWithHostObject(CURL* handle, const CFTPHost& host);
    // The host part of an address as typed: "ftp://" put in front when
    // missing, then user, port and path dropped.
    static std::string hostPartOfAddress(const std::string& address);

private:
    // Normalises the host's address, resolves it into the operation (which
    // starts the task's thread) and answers whether that worked.
    bool lookUpHost(const std::shared_ptr<CFTPConfig>& operation, const std::shared_ptr<CFTPHost>& host);
    // A task of another service: one failed report with code 0.
    void reportForeignTask(const std::shared_ptr<CTaskObject>& task);
    std::shared_ptr<CFTPTask> makeBrowseTask(uint64_t mode, const std::shared_ptr<CFTPWrapperDelegate>& browser,
                                             const std::shared_ptr<CFTPHost>& host);
    // Starts the browse operation's thread through the look-up, or reports
    // code 13.
    void runBrowse(const std::shared_ptr<CFTPTask>& task, const std::shared_ptr<CFTPConfig>& operation,
                   std::function<int()> run, int64_t successType, uint64_t ownCode,
                   std::shared_ptr<void> successParam = nullptr);

    mutable std::mutex mutex_;
    std::shared_ptr<CFTPTask> currentUITaskObj_;
};
