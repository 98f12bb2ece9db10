#pragma once
#include "connectors/Box/CBoxItem.h"
#include "connectors/Http/CCloudAuthSession.h"
#include "platform/services/HttpCall.h"

#include <nlohmann/json.hpp>

#include "connectors/Http/CCloudApiResult.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

// Our client of the Box content API (version 2.0) and its OAuth 2 session:
// the requests the connector makes, the account's tokens (in the keychain
// under kKeychainService) and the authorisation-code sign-in. Replies arrive
// on the main thread; so do the session's notifications, each with no object.
class CBoxClient {
public:
    struct Settings {
        std::string apiBase = "https://api.box.com";
        std::string uploadBase = "https://upload.box.com/api";
        std::string authorizeBase = "https://account.box.com";
        // Where the service sends the sign-in page back; the sign-in screen
        // catches it before it is loaded.
        std::string redirectURI = "https://localhost/quillmere-box-signin";
        // Entries asked for per page of a folder listing.
        size_t pageSize = 1000;
        // The application's id and secret at the service: settings of the
        // build, never written in the code and never logged.
        std::string clientId;
        std::string clientSecret;
    };
    // The settings of this run: the defaults, overridden by the environment
    // ("QUILLMERE_BOX_CLIENT_ID", "QUILLMERE_BOX_CLIENT_SECRET",
    // "QUILLMERE_BOX_API_BASE", "QUILLMERE_BOX_UPLOAD_BASE",
    // "QUILLMERE_BOX_AUTHORIZE_BASE", "QUILLMERE_BOX_REDIRECT_URI").
    static Settings settingsFromEnvironment();

    // The keychain items of the account: "access_token" and "refresh_token".
    static constexpr const char* kKeychainService = "box_api_refresh_token_key";
    static constexpr const char* kRefreshTokenAccount = "refresh_token";
    // The refresh token stored on sign-out.
    static constexpr const char* kInvalidRefreshToken = "INVALID_REFRESH_TOKEN";
    // Failure code of a request that found no usable sign-in.
    static constexpr int64_t kErrorUnauthorized = 20000;

    // Session notifications (main thread).
    static constexpr const char* kNotificationAuthenticated = "BoxOAuth2SessionDidBecomeAuthenticated";
    // userInfo "error": the service's error text, "status": the HTTP status.
    static constexpr const char* kNotificationAuthenticationError = "BoxOAuth2SessionDidReceiveAuthenticationError";
    static constexpr const char* kNotificationRefreshError = "BoxOAuth2SessionDidReceiveRefreshError";
    static constexpr const char* kNotificationTokensRefreshed = "BoxOAuth2SessionDidRefreshTokens";

    struct Result : CCloudApiResult {
        // kErrorUnauthorized, or the HTTP status of a failure; 0 on success.
        int64_t code = 0;
    };
    using Callback = std::function<void(const Result& result)>;
    // Runs on the request's worker once its answer has been read, before the
    // reply: turns the answer into what the caller keeps (a listing's
    // records), so the main thread is not held up by a big answer.
    using Digest = std::function<void(Result& result)>;
    using Progress = platform::HttpProgress;
    using Call = std::shared_ptr<platform::HttpCall>;

    static CBoxClient& shared();

    Settings settings() const;
    void setSettings(Settings settings);
    void setClientIDClientSecret(const std::string& clientId, const std::string& clientSecret);
    CCloudAuthSession& auth() { return auth_; }

    // True while the session holds an access token or a refresh token that
    // was not invalidated by a sign-out.
    bool isAuthorized() const;
    std::optional<std::string> refreshToken() const;
    // Sign-out: forgets the access token and stores the invalidated refresh
    // token, so that no request is sent with the old tokens in this run or
    // the next.
    void invalidateTokens();

    // Every entry of a folder: all pages, merged into {"total_count", "entries"}.
    Call folderItems(const std::string& folderId, Callback done, Digest digest = {});
    Call folderInfo(const std::string& folderId, Callback done);
    Call fileInfo(const std::string& fileId, Callback done);
    // The file's content (through the service's redirect to its download host).
    Call download(const std::string& fileId, const std::string& destinationFile, Progress progress, Callback done);
    // One multipart request streamed from the file.
    Call upload(const std::string& localFile, const std::string& name, const std::string& parentId,
                const std::string& mimeType, Progress progress, Callback done);
    Call editFile(const std::string& fileId, const std::string& newName, Callback done);
    Call editFolder(const std::string& folderId, const std::string& newName, Callback done);
    Call createFolder(const std::string& name, const std::string& parentId, Callback done);
    Call deleteFile(const std::string& fileId, Callback done);
    // The folder goes with its content.
    Call deleteFolder(const std::string& folderId, Callback done);

    // Sign-in: the page to open, with a fresh state kept for the redirect.
    std::string authorizeURL();
    const std::string redirectURI() const { return settings().redirectURI; }
    // Takes the redirect the sign-in page produced. False when the address
    // is not the redirect address; otherwise true, and the grant runs: the
    // session then posts authenticated or authentication error. A redirect
    // whose state is not the pending sign-in's is refused without an exchange.
    bool authorizationCodeGrant(const std::string& redirectURL);

    // A listing entry of the service as an item; absent for anything that is
    // not a file, folder or web link with an id.
    static std::optional<CBoxItem> itemOf(const nlohmann::json& entry);

private:
    CBoxClient();
    Call send(std::string name, platform::HttpRequest request, Callback done, Progress progress = {});
    // Every answer is read on the request's worker; the reply gets the result.
    Call start(std::string name, std::function<platform::HttpResponse(platform::HttpCall&)> job, Callback done,
               Progress progress, Digest digest = {});
    platform::HttpRequest apiRequest(const std::string& method, const std::string& route) const;
    static Result resultOf(const platform::HttpResponse& response);

    // The settings come first: the token session is made from them.
    mutable std::mutex mutex_;
    Settings settings_;
    CCloudAuthSession auth_;
    std::optional<std::string> pendingState_;
};
