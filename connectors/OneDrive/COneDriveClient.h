#pragma once
#include "connectors/Http/CAuthorizationCodeFlow.h"
#include "connectors/Http/CCloudAuthSession.h"
#include "platform/services/Date.h"
#include "platform/services/HttpCall.h"

#include <nlohmann/json.hpp>

#include <atomic>
#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

// Our client of the OneDrive drive-items API: the requests the connector
// makes and the account's tokens. Every request answers its request object;
// the completions of all requests run one at a time on the client's own
// thread, never on the main thread.
class COneDriveClient {
public:
    struct Settings {
        // The signed-in user's drive root of the API ("<base>/drive/items/...").
        std::string apiBase = "https://graph.microsoft.com/v1.0/me";
        std::string tokenURL = "https://login.microsoftonline.com/common/oauth2/v2.0/token";
        std::string authorizeURL = "https://login.microsoftonline.com/common/oauth2/v2.0/authorize";
        // Where the sign-in page sends the browser back; the application
        // receives it as an incoming URL.
        std::string redirectURI = "quillmere-onedrive://auth";
        std::string scope = "onedrive.readwrite";
        // The application id at the service (no secret is kept); from
        // $QUILLMERE_ONEDRIVE_APP_ID when set.
        std::string clientId;
    };

    // An item of the drive as the service lists it.
    struct Item {
        std::string id;
        std::string name;
        int64_t size = 0;
        std::optional<platform::Date> lastModified;
        // The item has a folder facet.
        bool folder = false;
        // Absent when the JSON holds no id or name.
        static std::optional<Item> fromJSON(const nlohmann::json& value);
    };

    // Why a request failed.
    struct Error {
        long status = 0;
        bool canceled = false;
        std::string message;
        // The file to send lay outside the container as it was opened.
        bool linkLeadsOutside = false;
    };

    // The progress of a transfer: a fraction-completed value between 0 and 1
    // whose observers are told of every change (on the main thread).
    class Progress {
    public:
        using Observer = std::function<void(double fractionCompleted)>;
        double fractionCompleted() const { return fraction_.load(); }
        // Answers a token for removeObserver.
        uint64_t addObserver(Observer observer);
        void removeObserver(uint64_t token);
        void update(uint64_t done, uint64_t total);

    private:
        std::atomic<double> fraction_{0.0};
        std::mutex mutex_;
        uint64_t nextToken_ = 1;
        std::vector<std::pair<uint64_t, Observer>> observers_;
    };

    // A transfer request: its progress, and a way to stop it.
    class TransferTask : public platform::CancellableCall {
    public:
        TransferTask() : progress_(std::make_shared<Progress>()) {}
        Progress& progress() { return *progress_; }
        void cancel() override;

    private:
        friend class COneDriveClient;
        std::shared_ptr<platform::HttpCall> call_;
        std::shared_ptr<Progress> progress_;
    };

    using ItemCompletion = std::function<void(const std::optional<Item>& item, const std::optional<Error>& error)>;
    // One page of a listing and the address of the next page, if any.
    using PageCompletion = std::function<void(const std::vector<Item>& items, const std::optional<std::string>& nextPage,
                                              const std::optional<Error>& error)>;
    // The downloaded temporary file (the receiver moves it away).
    using DownloadCompletion = std::function<void(const std::string& file, const std::optional<Error>& error)>;
    using ErrorCompletion = std::function<void(const std::optional<Error>& error)>;

    static COneDriveClient& shared();

    // The service's addresses of this run from the environment, when set:
    // "QUILLMERE_ONEDRIVE_API_BASE", "QUILLMERE_ONEDRIVE_TOKEN_URL",
    // "QUILLMERE_ONEDRIVE_AUTHORIZE_URL".
    static void readAddressesFromEnvironment(Settings& settings);
    Settings settings() const;
    void setSettings(Settings settings);
    CCloudAuthSession& auth() { return auth_; }
    bool hasTokens() const { return auth_.isSignedIn(); }

    // The item's content; the service answers with a redirect to where the
    // bytes are, which is followed (without the account's token).
    std::shared_ptr<TransferTask> downloadContent(const std::string& itemId, DownloadCompletion done);
    // The file becomes the child of the folder with that name.
    std::shared_ptr<TransferTask> uploadContentByPath(const std::string& folderId, const std::string& name,
                                                      const std::string& localFile, ItemCompletion done);
    // The first page of the folder's children.
    void listChildren(const std::string& folderId, PageCompletion done);
    // A following page, by the address the previous page gave. An address on
    // another host than the configured one is refused without a request.
    void listChildrenPage(const std::string& nextPage, PageCompletion done);
    void renameItem(const std::string& itemId, const std::string& newName, ItemCompletion done);
    void addFolder(const std::string& parentId, const std::string& name, ItemCompletion done);
    void deleteItem(const std::string& itemId, ErrorCompletion done);
    // Sign-in: the address of the sign-in page (authorisation code with
    // PKCE); empty when it cannot be made.
    std::string beginAuthorization();
    // Takes an incoming URL: false when it is not this client's redirect;
    // otherwise true, and done runs on the main thread with the outcome (the
    // tokens are kept in the keychain). A redirect whose state does not match
    // the pending sign-in signs nobody in.
    bool handleRedirectURL(const std::string& url, std::function<void(bool signedIn)> done);

    // Forgets the account's tokens and any pending sign-in; done (may be
    // empty) runs on the client thread.
    void signOut(ErrorCompletion done);

    // Runs the work on the client thread, after the completions queued there.
    void post(std::function<void()> work);

    // Requests sent whose completion has not yet run, by the current owner's
    // client (for tests and orderly ends).
    static size_t pendingCount();

private:
    COneDriveClient();
    std::string itemURL(const std::string& itemId) const;
    // Runs the exchange on a worker; the completion goes to the client thread.
    std::shared_ptr<platform::HttpCall> send(const char* name, platform::HttpRequest request,
                                             std::function<void(const platform::HttpResponse&)> completion,
                                             platform::HttpProgress progress = {});
    void onClientThread(std::function<void()> work);
    static std::optional<Error> errorOf(const platform::HttpResponse& response);
    static std::function<void(const platform::HttpResponse&)> itemReply(ItemCompletion done);

    // The settings come first: the token session is made from them.
    mutable std::mutex mutex_;
    Settings settings_;
    CCloudAuthSession auth_;
    CAuthorizationCodeFlow signIn_;
    // The completions waiting for the client thread, which runs while any
    // wait and ends when none is left.
    std::mutex queueMutex_;
    std::deque<std::function<void()>> queue_;
    bool draining_ = false;
    // Work posted or sent whose completion has not yet run; the client
    // thread counts down here as it reaches the client for its queue anyway.
    std::atomic<size_t> pending_{0};
};
