#pragma once
#include "connectors/Http/CAuthorizationCodeFlow.h"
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

// Our client of the Dropbox HTTP API (version 2): the requests the connector
// makes, the account's tokens and the sign-in (authorisation code with PKCE).
// Every request answers its request object (cancellable); replies and
// progress arrive on the main thread.
class CDropboxClient {
public:
    struct Settings {
        std::string apiBase = "https://api.dropboxapi.com";
        std::string contentBase = "https://content.dropboxapi.com";
        std::string authorizeBase = "https://www.dropbox.com";
        // Where the service sends the browser back after sign-in; the
        // application receives it as an incoming URL.
        std::string redirectURI = "quillmere-dropbox://oauth2redirect";
        // The application's public key at the service (no secret: PKCE).
        std::string clientId;
        // Bytes per request of an upload session.
        uint64_t uploadChunkSize = 8ull << 20;
    };

    // The value is the answer's JSON (for a download: its metadata header);
    // the summary the service's "error_summary" or the transport's reason.
    struct Result : CCloudApiResult {
        // The service refused the account's access (401 after one refresh).
        bool authorizationError = false;
    };
    using Callback = std::function<void(const Result& result)>;
    // Runs on the request's worker once its answer has been read, before
    // the reply: turns the answer into what the caller keeps (a listing
    // page's records), so the main thread is not held up by a big answer.
    using Digest = std::function<void(Result& result)>;
    using Progress = platform::HttpProgress;
    using Call = std::shared_ptr<platform::HttpCall>;

    static CDropboxClient& shared();
    // The service's addresses of this run from the environment, when set:
    // "QUILLMERE_DROPBOX_API_BASE", "QUILLMERE_DROPBOX_CONTENT_BASE",
    // "QUILLMERE_DROPBOX_AUTHORIZE_BASE".
    static void readAddressesFromEnvironment(Settings& settings);

    Settings settings() const;
    void setSettings(Settings settings);
    CCloudAuthSession& auth() { return auth_; }
    bool isSignedIn() const { return auth_.isSignedIn(); }

    Call listFolder(const std::string& path, Callback done, Digest digest = {});
    Call listFolderContinue(const std::string& cursor, Callback done, Digest digest = {});
    Call download(const std::string& path, const std::string& destinationFile, Progress progress, Callback done);
    // One request: autorename on, client-modified now, mute on.
    Call upload(const std::string& path, const std::string& localFile, Progress progress, Callback done);
    // Upload session in chunks, committed as a batch of one entry holding
    // only the path; the reply is the batch result.
    Call uploadSessionBatch(const std::string& localFile, const std::string& path, Progress progress, Callback done);
    Call moveV2(const std::string& fromPath, const std::string& toPath, Callback done);
    Call createFolderV2(const std::string& path, Callback done);
    Call deleteV2(const std::string& path, Callback done);

    // Sign-in: the address to open in a browser; a fresh verifier and state
    // are kept for the redirect.
    std::string beginAuthorization();
    // Takes an incoming URL. False when it is not this client's redirect;
    // otherwise true, and `done` runs on the main thread with the outcome
    // (a redirect whose state does not match the pending sign-in fails).
    bool handleRedirectURLCompletion(const std::string& url, std::function<void(bool signedIn)> done);
    // Forgets the account's tokens.
    void unlinkAll();

    // The "Dropbox-API-Arg" header value: JSON with every character outside
    // ASCII escaped.
    static std::string apiArgument(const nlohmann::json& argument);
    // A date in the service's form ("2026-01-02T03:04:05Z").
    static std::string serviceDate(int64_t secondsSince1970);

private:
    CDropboxClient();
    Call rpc(const std::string& route, nlohmann::json argument, Callback done, Digest digest = {});
    // A request whose answer is read on its worker (the JSON body, or the
    // result header of a download when `jsonBody` is false).
    static Call startRead(std::string name, platform::HttpCall::Job job, bool jsonBody, Progress progress,
                          Callback done, Digest digest = {});
    static Result resultOf(const platform::HttpResponse& response, bool jsonBody);

    // The settings come first: the token session is made from them.
    mutable std::mutex mutex_;
    Settings settings_;
    CCloudAuthSession auth_;
    CAuthorizationCodeFlow signIn_;
};
