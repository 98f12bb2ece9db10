#pragma once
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

// Our client of the Google Drive HTTP API (version 3): the requests the
// connector makes and the account's authorisation, kept in the keychain
// under "GoogleDriveToken". Every request answers its request object
// (cancellable); replies and progress arrive on the main thread. The
// account's token is sent to the configured API host only.
class CGoogleDriveClient {
public:
    static constexpr const char* kKeychainItemName = "GoogleDriveToken";

    struct Settings {
        std::string apiBase = "https://www.googleapis.com";
        std::string tokenURL = "https://oauth2.googleapis.com/token";
        // The application's public id at the service.
        std::string clientId;
    };

    // The value is the answer's JSON; for a listing {"files": [every page's files]}.
    using Result = CCloudApiResult;
    using Callback = std::function<void(const Result& result)>;
    // Runs on the listing's worker for each page, with the page's entries
    // (a JSON array): turns them into what the caller keeps, so the main
    // thread is not held up by a big listing. The pages so taken are not
    // gathered into the result.
    using PageDigest = std::function<void(const nlohmann::json& files)>;
    using Progress = platform::HttpProgress;
    using Call = std::shared_ptr<platform::HttpCall>;

    // The tokens of a finished sign-in.
    struct Authorization {
        std::string accessToken;
        std::optional<std::string> refreshToken;
    };

    static CGoogleDriveClient& shared();
    // The service's addresses of this run from the environment, when set:
    // "QUILLMERE_GOOGLE_API_BASE", "QUILLMERE_GOOGLE_TOKEN_URL" (the
    // sign-in page's address is the sign-in flow's, "QUILLMERE_GOOGLE_AUTHORIZE_URL").
    static void readAddressesFromEnvironment(Settings& settings);

    Settings settings() const;
    void setSettings(Settings settings);
    CCloudAuthSession& auth() { return auth_; }
    // True while a token is kept.
    bool isAuthorized() const { return auth_.isSignedIn(); }
    // Keeps the tokens (signed in at once and at the next start); nothing
    // forgets them (signed out).
    bool setAuthorization(const std::optional<Authorization>& authorization);
    // Trades the sign-in's authorisation code (with its PKCE verifier and the
    // redirect address it was asked with) for tokens and keeps them; `done`
    // runs on the main thread with the outcome.
    Call authorizeWithCode(const std::string& code, const std::string& codeVerifier, const std::string& redirectURI,
                           std::function<void(bool signedIn)> done);

    // True when the URL is on the configured API host (scheme, host and port).
    bool isAPIAddress(const std::string& url) const;

    // files.list of the folder's children, all fields, 1000 a page, shared
    // drives included; the pages are fetched one after another and merged
    // (or each handed to the digest).
    Call listFiles(const std::string& folderId, Callback done, PageDigest digest = {});
    // Fetches a URL of the API host into the file. A URL on any other host is
    // refused without a request: the account's token goes nowhere else.
    Call fetch(const std::string& url, const std::string& destinationFile, Progress progress, Callback done);
    // files.create of a file named `name` in the folder. With a local file its
    // content is sent (resumable upload) as `mimeType`; without one an empty
    // file of that type is made and no content is sent.
    Call createFile(const std::string& name, const std::string& parentId, const std::optional<std::string>& localFile,
                    const std::string& mimeType, Progress progress, Callback done);
    // files.update of the name alone.
    Call updateName(const std::string& fileId, const std::string& name, Callback done);
    Call createFolder(const std::string& name, const std::string& parentId, Callback done);
    Call deleteFile(const std::string& fileId, Callback done);

    // The listing query naming the folder: quotes and backslashes of the id
    // are escaped, so an id cannot change what the query asks.
    static std::string parentsQuery(const std::string& folderId);

private:
    CGoogleDriveClient();
    using Job = std::function<platform::HttpResponse(platform::HttpCall& call)>;
    Call jsonCall(std::string name, platform::HttpRequest request, Callback done);
    // A request whose answer is read on its worker (its JSON body, or only
    // its outcome when `jsonBody` is false).
    static Call startRead(std::string name, Job job, bool jsonBody, Progress progress, Callback done);
    std::string filesURL(const std::string& suffix) const;
    static Result resultOf(const platform::HttpResponse& response, bool jsonBody);

    // The settings come first: the token session is made from them.
    mutable std::mutex mutex_;
    Settings settings_;
    CCloudAuthSession auth_;
};
