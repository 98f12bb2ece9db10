#pragma once
#include "connectors/GoogleDrive/CGoogleDriveBasedFileOperationDelegate.h"
#include "connectors/GoogleDrive/CGoogleDriveClient.h"
#include "connectors/Http/CCloudConnector.h"
#include "transfer/CGoogleDriveTaskObject.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

class CServiceModule;
class CFileObject;
class CGoogleDriveFileObject;
struct GoogleDriveFile;

// The one connector between the application and Google Drive: transfers as
// tasks of the task centre, the browser's four operations, and the account's
// authorisation. Main thread only; the client delivers its replies there.
class CGoogleDriveWrapper : public CCloudConnector<CGoogleDriveBasedFileOperationDelegate, CGoogleDriveTaskObject> {
public:

    // The connector, made on first use.
    static std::shared_ptr<CGoogleDriveWrapper> shareGoogleDrive();
    // The Google Drive service's module: its tasks, the download source of a listed file and this connector.
    static CServiceModule serviceModule();
    static std::string rootFolderID() { return "root"; }

    // Signed in while an authorisation is kept.
    bool isAuthorized() const;
    // The sign-in's outcome: its tokens sign in (kept in the keychain for the
    // next start), nothing signs out.
    void setAuthorization(const std::optional<CGoogleDriveClient::Authorization>& authorization);
    // The sign-in flow's entry for an authorisation code (with the PKCE
    // verifier and redirect address of the request): trades it for tokens and
    // keeps them; `done` runs on the main thread with the outcome.
    void authorizeWithCode(const std::string& code, const std::string& codeVerifier,
                           const std::string& redirectURI, std::function<void(bool signedIn)> done);
    // Forgets the authorisation; always true.
    bool logout();

    bool startTask(const std::shared_ptr<CTaskObject>& task) override;
    bool cancelTask(const std::shared_ptr<CTaskObject>& task) override;

    // Browse operations. Each answers whether a request was sent; on false
    // nothing is reported. Every reply goes to the browser and task of its
    // own operation; a listing that a newer listing replaced reports nothing.
    bool startGetListWithControllerTaskItem(const Browser& controller, const Task& task);
    bool startRenameFileWithControllerTaskItem(const Browser& controller, const Task& task);
    bool startMakeDirWithControllerTaskItem(const Browser& controller, const Task& task);
    // Deletes the records one after another in their order and stops at the
    // first failure; the report comes once the last request has answered.
    bool startDeleteFileWithControllerTaskItemDeleteArr(const Browser& controller, const Task& task,
                                                        const FileArray& deleteArr);

    const std::vector<std::shared_ptr<CTaskObject>>& taskArr() const { return runningTasks(); }

    // The record of a listed entry: folder or file flag, a file's name
    // completed by its reported extension, modification time and size.
    static std::shared_ptr<CGoogleDriveFileObject> fileObjectWithDriveFile(const GoogleDriveFile& file);

    struct Private {
        explicit Private() = default;
    };
    explicit CGoogleDriveWrapper(Private) : CCloudConnector(CTaskObject::kModeGoogleDrive) {}

private:
    struct Deletion;
    bool downloadSteps(const std::shared_ptr<CGoogleDriveTaskObject>& task);
    bool uploadSteps(const std::shared_ptr<CGoogleDriveTaskObject>& task);
    void transferProgress(const std::shared_ptr<CGoogleDriveTaskObject>& task, uint64_t done, uint64_t total,
                          bool download);
    void transferReply(const std::shared_ptr<CGoogleDriveTaskObject>& task, const CGoogleDriveClient::Result& result,
                       uint64_t failureCode);
    void deleteNext(const std::shared_ptr<Deletion>& deletion);
    static bool installDownloadSource(CTaskObject& task, const std::shared_ptr<CFileObject>& record);
};
