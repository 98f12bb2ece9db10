#pragma once
#include "connectors/Http/CCloudConnector.h"
#include "connectors/OneDrive/COneDriveClient.h"
#include "connectors/OneDrive/CSkyDriveBasedFileOperationDelegate.h"
#include "transfer/CSkyDriveTaskObject.h"
#include "transfer/TaskErrorCode.h"

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

class CServiceModule;
class CSkyDriveFileObject;

// The one connector between the application and OneDrive: transfers as tasks
// of the task centre, the browser's four operations, the signed-in state and
// sign-out. Called on the main thread; the client's completions arrive on its
// own thread, where only results are recorded and follow-up pages asked for,
// and every report is made on the main thread.
class CSkyDriveWrapper : public CCloudConnector<CSkyDriveBasedFileOperationDelegate, CSkyDriveTaskObject> {
public:
    // What the connector keeps for one run of the application, held by the
    // current owner.
    struct State;

    // The connector, made on first use. No
    // network activity at creation.
    static std::shared_ptr<CSkyDriveWrapper> shareSkyDrive();
    // The OneDrive service's module: its tasks, the download source of a listed file and this connector.
    static CServiceModule serviceModule();
    // Drops the shared connector: a new one with no tasks takes its place
    // (and that of the installed connector).
    // Transfers begun by the dropped one still report through its delegate.
    static void cleanupSkyDriveHandler();

    // The signed-in client the application holds for this run (not kept
    // across runs); none when signed out. Any thread.
    static COneDriveClient* odClient();
    static void setOdClient(COneDriveClient* client);
    // The sign-in flow's request for a signed-in client (the caller makes
    // it the odClient). With the account's tokens in the keychain done gets
    // the client at once; otherwise the sign-in page goes to the opener (the
    // shell shows it) and done waits for the redirect (handleOpenURL): the
    // client when the account signed in, none when it did not (also at once
    // without an opener). done may run on any thread.
    using URLOpener = std::function<void(const std::string& url)>;
    using SignInCompletion = std::function<void(COneDriveClient* client)>;
    static void requestSignedInClient(URLOpener opener, SignInCompletion done);
    // The application's incoming-URL entry: true when the URL is the sign-in
    // redirect (taken here).
    static bool handleOpenURL(const std::string& url);

    bool isLoggedIn() const { return odClient() != nullptr; }
    // Signs the client out (its tokens are forgotten) and drops it at once.
    void logout();
    std::string rootFolderObjectID() const { return "root"; }

    bool startTask(const std::shared_ptr<CTaskObject>& task) override;
    bool cancelTask(const std::shared_ptr<CTaskObject>& task) override;
    // The two transfer steps: whether the request was sent.
    bool downloadSkyDriveTask(const Task& task);
    bool uploadskyDriveTask(const Task& task);

    bool startGetListWithControllerTaskItem(const Browser& controller, const Task& task);
    bool startRenameFileWithControllerTaskItem(const Browser& controller, const Task& task);
    bool startMakeDirWithControllerTaskItem(const Browser& controller, const Task& task);
    bool startDeleteFilesWithControllerTaskItemFileObjs(const Browser& controller, const Task& task,
                                                        const FileArray& fileObjs);

    const std::vector<std::shared_ptr<CTaskObject>>& taskArr() const { return runningTasks(); }
    const FileArray& deletingArr() const { return deletingArr_; }
    int64_t deletingIdx() const { return deletingIdx_; }
    void setDeletingIdx(int64_t v) { deletingIdx_ = v; }

    struct Private {
        explicit Private() = default;
    };
    explicit CSkyDriveWrapper(Private) : CCloudConnector(CTaskObject::kModeOneDrive, TaskErrorCode::kDownloadFailed) {}

private:
    std::shared_ptr<CSkyDriveWrapper> self();
    void observeProgress(const Task& task, const std::shared_ptr<COneDriveClient::TransferTask>& transfer);
    // Client thread: the end of a transfer (failed with the code, or
    // finished), carried to the main thread.
    void transferEnded(const Task& task, std::optional<uint64_t> failureCode);
    // The progress observation ends with the run.
    void runWillEnd(const std::shared_ptr<CTaskObject>& task, TaskReport report) override;
    struct Listing;
    void loadChildrenWithRequest(const std::shared_ptr<Listing>& listing, const std::optional<std::string>& nextPage);
    // Appends the records of a page's items to the listing, in reply order.
    static void onLoadedChildren(Listing& listing, const std::vector<COneDriveClient::Item>& items);

    FileArray deletingArr_;
    int64_t deletingIdx_ = 0;
    // The delete operation whose end may clear deletingArr.
    uint64_t currentDelete_ = 0;
};
