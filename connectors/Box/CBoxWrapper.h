#pragma once
#include "connectors/Box/BoxAuthorizationNavigationController.h"
#include "connectors/Box/CBoxBasedFileOperationDelegate.h"
#include "connectors/Box/CBoxClient.h"
#include "connectors/Http/CCloudConnector.h"
#include "transfer/CBoxTaskObject.h"
#include "transfer/TaskErrorCode.h"

#include <any>
#include <atomic>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

class CServiceModule;
class CBoxFileObject;

namespace platform {
struct Notification;
class UIViewController;
}  // namespace platform

// The one connector between the application and Box: transfers as tasks of
// the task centre, the browser's four operations, and the sign-in (a web
// sign-in screen over a controller), sign-out and token keeping. Main thread;
// the client delivers its replies and notifications there.
class CBoxWrapper : public CCloudConnector<CBoxBasedFileOperationDelegate, CBoxTaskObject>,
                    public CBoxAuthorizationNavigationControllerDelegate {
public:

    // Errors handed to a sign-in's handler.
    struct SignInError {
        std::string domain;
        int64_t code = 0;
        std::map<std::string, std::any> userInfo;
    };
    using CompletionBlock = std::function<void(const std::optional<SignInError>& error)>;
    static constexpr const char* kErrorDomainSDK = "SDKERROR";
    static constexpr int64_t kErrorUserClosed = 100;
    static constexpr const char* kErrorDomainAuthentication = "BoxOAuth2AuthenticationErrorDomain";
    static constexpr int64_t kErrorAuthentication = -1;
    // The start-up probe counts as answered after this long at the latest.
    static constexpr double kReadyTimeoutSeconds = 20.0;
    // Information requests of one listing in flight at a time.
    static constexpr size_t kMaxInfoRequestsInFlight = 8;
    // Prefix of the upload copies older versions left in Caches/LocalCaches.
    static constexpr const char* kUploadCachePrefix = "Box_Upload_Cache_";

    // The connector, made on first use.
    static std::shared_ptr<CBoxWrapper> shareBox();
    // The Box service's module: its tasks, the download source of a listed file and this connector.
    static CServiceModule serviceModule();
    // The start-up set-up of the application: the client id and secret from
    // the settings of this run (CBoxClient::settingsFromEnvironment), then the
    // removal of leftover upload copies.
    static void setUpAtLaunch();
    static std::string rootFolderID() { return "0"; }

    // ---- state questions
    int64_t uploadingTaskCount() const;
    const std::vector<std::shared_ptr<CTaskObject>>& boxTaskArr() const { return runningTasks(); }

    // Removes the entries of Caches/LocalCaches whose names begin with
    // kUploadCachePrefix; failures are ignored.
    void clearUploadTempCopyOnV1_9();

    // ---- transfers
    bool startTask(const std::shared_ptr<CTaskObject>& task) override;
    bool cancelTask(const std::shared_ptr<CTaskObject>& task) override;
    bool downloadBoxTaskItem(const Task& task);
    bool uploadBoxTaskItem(const Task& task);
    // The body of an upload in a single step: does nothing; the upload is
    // sent whole by uploadBoxTaskItem.
    void uploadRunBody(const Task& /*task*/) {}

    // ---- browse operations
    bool startGetListWithControllerTaskItem(const Browser& controller, const Task& task);
    bool startRenameFileWithControllerTaskItem(const Browser& controller, const Task& task);
    bool startMakeDirWithControllerTaskItem(const Browser& controller, const Task& task);
    bool startDeleteFilesWithControllerTaskItemFileObjs(const Browser& controller, const Task& task,
                                                        const FileArray& fileObjs);

    // ---- sign-in
    void setBoxClientIDClientSecret(const std::string& clientId, const std::string& clientSecret);
    bool sdkInitialAuthorizeRequestReady() const { return sdkInitialAuthorizeRequestReady_.load(); }
    void setSdkInitialAuthorizeRequestReady(bool ready) { sdkInitialAuthorizeRequestReady_.store(ready); }
    bool isLoggedIn() const;
    void loginWithViewControllerCompleteHandler(const std::shared_ptr<platform::UIViewController>& controller,
                                                CompletionBlock handler);
    void logoutWithCompleteHandler(CompletionBlock handler);
    void setRefreshTokenInKeychain(const std::string& token);
    void beatApi();
    void boxAPIAuthenticationDidSucceed(const platform::Notification& notification);
    void boxAPIAuthenticationDidFail(const platform::Notification& notification);
    void boxAPIInitiateLogin(const platform::Notification& notification);
    void boxAPITokensDidRefresh(const platform::Notification& notification);
    void boxAuthorizationNavigationControllerDidCanceled(BoxAuthorizationNavigationController& controller) override;
    std::shared_ptr<BoxAuthorizationNavigationController> loginNavigation() const { return loginNavigation_.lock(); }

    struct Private {
        explicit Private() = default;
    };
    explicit CBoxWrapper(Private) : CCloudConnector(CTaskObject::kModeBox, TaskErrorCode::kDownloadFailed) {}
    ~CBoxWrapper() override;

private:
    struct Listing;
    void observeSession();
    void transferProgress(const Task& task, uint64_t done, uint64_t total);
    void transferReply(const Task& task, const CBoxClient::Result& result, uint64_t failureCode);
    // A finished upload's temporary copy goes with its run.
    void runWillEnd(const std::shared_ptr<CTaskObject>& task, TaskReport report) override;
    void sendInfoRequests(const std::shared_ptr<Listing>& listing);
    void entryDone(const std::shared_ptr<Listing>& listing);
    void deleteFrom(const std::shared_ptr<std::vector<std::shared_ptr<CBoxFileObject>>>& records, size_t index,
                    const std::weak_ptr<CBoxBasedFileOperationDelegate>& browser, const Task& task);
    void presentSignInScreen();
    // Calls the pending handler once and forgets it.
    void complete(const std::optional<SignInError>& error);
    // Closes the sign-in screen, then calls the pending handler.
    void closeSignInScreenThenComplete(const std::optional<SignInError>& error);
    void storeSessionRefreshToken();

    CompletionBlock completionBlock_;
    std::weak_ptr<platform::UIViewController> oauth2SessionBaseVC_;
    std::weak_ptr<BoxAuthorizationNavigationController> loginNavigation_;
    std::atomic<bool> sdkInitialAuthorizeRequestReady_{false};
    uint64_t readyProbe_ = 0;
    bool isLogoutAction_ = false;
    bool observing_ = false;
};
