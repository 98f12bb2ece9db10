#pragma once
#include "connectors/Dropbox/CDropboxBasedFileOperationDelegate.h"
#include "connectors/Dropbox/CDropboxClient.h"
#include "connectors/Http/CCloudConnector.h"
#include "connectors/Http/CCloudListingGuard.h"
#include "transfer/CDropBoxTaskObject.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

class CServiceModule;
class CFileObject;
namespace platform {
class UIViewController;
}

// The one connector between the application and Dropbox: transfers as tasks
// of the task centre, the browser's four operations, sign-in and sign-out.
// Main thread only; the client delivers its replies there.
class CDropboxWrapper : public CCloudConnector<CDropboxBasedFileOperationDelegate, CDropBoxTaskObject> {
public:
    // Posted when a sign-in has succeeded.
    static constexpr const char* kNotificationLoginDropbox = "Notification_LoginDropbox";
    // Files of this size or more go through an upload session.
    static constexpr uint64_t kBulkUploadThreshold = 157286400;

    // The connector, made on first use.
    static std::shared_ptr<CDropboxWrapper> shareDropBox();
    // The Dropbox service's module: its tasks and this connector.
    static CServiceModule serviceModule();

    // The signed-in client, or nothing when nobody is signed in.
    CDropboxClient* restClient() const;
    // Starts the sign-in: the application hands the authorisation address
    // to a browser. The redirect comes back through handleOpenURL.
    void loginFromController(const std::shared_ptr<platform::UIViewController>& controller);
    // The application's incoming-URL entry: true when the URL is the
    // sign-in redirect (taken here); posts kNotificationLoginDropbox once
    // the account is signed in.
    bool handleOpenURL(const std::string& url);
    void logOut();
    std::string rootFolderPath() const { return "/"; }

    bool startTask(const std::shared_ptr<CTaskObject>& task) override;
    bool cancelTask(const std::shared_ptr<CTaskObject>& task) override;

    bool startGetListWithControllerTaskItem(const Browser& controller, const Task& task);
    bool startRenameFileWithControllerTaskItem(const Browser& controller, const Task& task);
    bool startMakeDirWithControllerTaskItem(const Browser& controller, const Task& task);
    bool startDeleteFilesWithControllerTaskItemFileObjs(const Browser& controller, const Task& task,
                                                        const FileArray& fileObjs);

    std::weak_ptr<CDropboxBasedFileOperationDelegate> controllerDelegate() const { return controlDelegate(); }
    const std::vector<std::shared_ptr<CTaskObject>>& taskArr() const { return runningTasks(); }
    const FileArray& fileArr() const { return fileArr_; }
    const FileArray& delArr() const { return delArr_; }
    int64_t delingIndex() const { return delingIndex_; }
    void setDelingIndex(int64_t v) { delingIndex_ = v; }

    // A record of a listing entry or a reply's metadata: file flag and size
    // for file metadata, folder flag otherwise.
    static std::shared_ptr<CFileObject> fileObjectWithMetadata(const nlohmann::json& metadata, bool modifiedNow);

    struct Private {
        explicit Private() = default;
    };
    explicit CDropboxWrapper(Private) : CCloudConnector(CTaskObject::kModeDropbox) {}

private:
    void downloadSteps(const std::shared_ptr<CDropBoxTaskObject>& task);
    void uploadSteps(const std::shared_ptr<CDropBoxTaskObject>& task);
    void transferReply(const std::shared_ptr<CDropBoxTaskObject>& task, const CDropboxClient::Result& result,
                       bool batch, const std::string& localFile);
    void transferProgress(const std::shared_ptr<CDropBoxTaskObject>& task, uint64_t done, uint64_t total,
                          double delay);
    // The records of a page's entries (entries that are not objects skipped).
    static FileArray loadMetaData(const nlohmann::json& entries);
    // Each listing reports to the browser and task it was started for.
    void loadFolderTarget(const std::optional<std::string>& cursor,
                          const std::weak_ptr<CDropboxBasedFileOperationDelegate>& browser, const Task& task,
                          uint64_t listing);
    void listingFailed(const std::weak_ptr<CDropboxBasedFileOperationDelegate>& browser, const Task& task,
                       uint64_t code);

    FileArray fileArr_;
    FileArray delArr_;
    int64_t delingIndex_ = 0;
    // The bounds of the current listing's pages.
    CCloudListingGuard listingGuard_;
};
