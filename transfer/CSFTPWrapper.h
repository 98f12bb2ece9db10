#pragma once
#include "transfer/CSFTPWrapperDelegate.h"
#include "transfer/CSFTPWrapperInterface.h"
#include "transfer/CWrapperObject.h"

#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

class CFileObject;
class CSFTPConfig;
class CSFTPHost;
class CSFTPTask;
class CTaskObject;

// The SFTP connector. The browser calls it to list, rename, delete and create
// remote entries; the task centre hands it SFTP transfers. Each request is
// one operation object on one worker thread named with a fresh GUID, started
// once the server's address has been looked up. Results come back to the
// main thread as CSFTPWrapperInterface envelopes.
//
// Every libssh2 call of every SFTP operation is made under one lock,
// sshLock(), so that the calls of several sessions never overlap.
class CSFTPWrapper : public CWrapperObject {
public:
    using FileArray = CSFTPWrapperInterface::FileArray;

    // The connector, made on first use; it installs itself as the connector
    // of SFTP tasks.
    static std::shared_ptr<CSFTPWrapper> shareSFTPWrapper();
    // The localised text of an error code ("InfoPlist"); empty outside 2..13.
    static std::string stringErrorCode(uint64_t code);
    // Caches/ssh/known_hosts, the folder and an empty file made when missing.
    static std::string KnowhostFilePath();
    // The lock around every libssh2 call (recursive).
    static std::recursive_mutex& sshLock();
    // libssh2_init, once per process.
    static void initLibrary();

    CSFTPWrapper() = default;
    ~CSFTPWrapper() override = default;

    std::shared_ptr<CSFTPTask> currentUITaskObj() const;
    void setCurrentUITaskObj(std::shared_ptr<CSFTPTask> task);

    // Keyboard-interactive credentials by worker thread name.
    void setCachedAuth(const std::string& threadName, std::shared_ptr<CSFTPHost> host);
    void removeCachedAuth(const std::string& threadName);
    std::shared_ptr<CSFTPHost> cachedAuth(const std::string& threadName) const;
    size_t cachedAuthCount() const;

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

    // Hands one envelope on to the browser or the task centre; main thread.
    void wrapperInterface(const std::shared_ptr<CSFTPWrapperInterface>& envelope);
    // Posts an envelope to wrapperInterface on the main thread; with `wait`
    // the worker waits until the main thread has handled it.
    void postInterface(std::shared_ptr<CSFTPWrapperInterface> envelope, bool wait = false);

    // Thread routines, each the body of one worker thread.
    void listThread(const std::shared_ptr<CSFTPConfig>& operation);
    void renameThread(const std::shared_ptr<CSFTPConfig>& operation);
    void deleteThread(const std::shared_ptr<CSFTPConfig>& operation);
    void makedirThread(const std::shared_ptr<CSFTPConfig>& operation);
    void downloadThread(const std::shared_ptr<CSFTPConfig>& operation);
    void uploadThread(const std::shared_ptr<CSFTPConfig>& operation);
    void resumeDownloadThread(const std::shared_ptr<CSFTPConfig>& operation);
    void resumeUploadThread(const std::shared_ptr<CSFTPConfig>& operation);

private:
    enum class Routine { list, rename, remove, makedir, download, upload, resumeDownload, resumeUpload };
    void runRoutine(Routine routine, const std::shared_ptr<CSFTPConfig>& operation);
    void browseThread(Routine routine, const std::shared_ptr<CSFTPConfig>& operation);
    void transferThread(Routine routine, const std::shared_ptr<CSFTPConfig>& operation);
    // Makes the worker thread of a request, looks the address up and starts
    // it; false (nothing started) when the look-up failed.
    bool launch(const std::shared_ptr<CSFTPTask>& task, const std::shared_ptr<CSFTPConfig>& operation,
                Routine routine);
    std::shared_ptr<CSFTPTask> newBrowseTask(const std::weak_ptr<CSFTPWrapperDelegate>& target,
                                             const std::shared_ptr<CSFTPHost>& host, uint64_t modeBit);
    void browseLookupFailed(const std::shared_ptr<CSFTPTask>& task);

    mutable std::mutex mutex_;
    std::shared_ptr<CSFTPTask> currentUITaskObj_;
    // Guarded by sshLock().
    std::map<std::string, std::shared_ptr<CSFTPHost>> cachedAuths_;
};
