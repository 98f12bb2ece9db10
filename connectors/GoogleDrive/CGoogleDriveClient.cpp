/*
 * Speaks the Drive HTTP API for the connector: listing, download, upload, rename, folder creation,
 * deletion and the trading of a sign-in code for tokens. A public method builds its request or job
 * from the current settings, and the job then runs on a worker, where the token session sends it
 * with authorisation. For all but the sign-in, the response is turned into a result there too,
 * before the caller's callback gets it. Jobs keep a bare pointer to the client, so it must outlive
 * them. Settings are shared between threads and read as copies under the mutex.
 */
#include "connectors/GoogleDrive/CGoogleDriveClient.h"
#include "connectors/Http/CCloudClientSettings.h"
#include "connectors/Http/CCloudApiResult.h"
#include "connectors/Http/CEnvironmentSettings.h"

#include "connectors/Http/CCloudListingGuard.h"
#include "platform/services/Container.h"
#include "platform/services/HttpClient.h"
#include "platform/services/InstanceOwner.h"
#include "platform/services/RunLoop.h"
#include "platform/services/TextUtils.h"

#include <sys/stat.h>

namespace {

using platform::TextUtils;

// Drive has no separate folder call: a folder is a file resource with this MIME type.
constexpr const char* kFolderType = "application/vnd.google-apps.folder";
// Without this parameter the service answers as if items on shared drives did not exist.
constexpr const char* kSharedDrives = "supportsTeamDrives=true";

platform::HttpRequest jsonRequest(std::string method, std::string url, const nlohmann::json& body) {
    platform::HttpRequest request;
    request.method = std::move(method);
    request.url = std::move(url);
    request.headers.push_back("Content-Type: application/json; charset=UTF-8");
    request.body = CCloudApiResult::bodyText(body);
    return request;
}

// Answers nothing for a missing path, a directory or a device. An empty file answers 0, which is
// still a value, so callers must test the optional and not the number.
std::optional<uint64_t> regularFileSize(const std::string& path) {
    struct stat info {};
    if (stat(path.c_str(), &info) != 0 || !S_ISREG(info.st_mode)) return std::nullopt;
    return static_cast<uint64_t>(info.st_size);
}

}  // namespace

// Fills only the settings passed in; the client uses them once they are given to setSettings.
void CGoogleDriveClient::readAddressesFromEnvironment(Settings& settings) {
    CEnvironmentSettings::read({
        {"QUILLMERE_GOOGLE_API_BASE", &settings.apiBase},
        {"QUILLMERE_GOOGLE_TOKEN_URL", &settings.tokenURL},
    });
}

CGoogleDriveClient& CGoogleDriveClient::shared() {
    // Its constructor is private: only this accessor makes one.
    return *platform::InstanceOwner::shared<CGoogleDriveClient>(
        [] { return std::shared_ptr<CGoogleDriveClient>(new CGoogleDriveClient()); });
}

CGoogleDriveClient::CGoogleDriveClient() : auth_(kKeychainItemName, settings_.tokenURL, settings_.clientId) {}

CGoogleDriveClient::Settings CGoogleDriveClient::settings() const { return CCloudClientSettings::read(mutex_, settings_); }

void CGoogleDriveClient::setSettings(Settings settings) {
    // Copied before the settings are moved: both are arguments of one call, whose evaluation order
    // is not fixed, so reading the field there could find it already emptied.
    std::string tokenURL = settings.tokenURL;
    CCloudClientSettings::replace(mutex_, settings_, std::move(settings), auth_, std::move(tokenURL));
}

// Nothing signs out and answers true. An authorisation with an empty access token also clears what
// was kept, but answers false, since no one is signed in afterwards. Otherwise the answer is
// whether the new tokens were stored; the old ones are gone by then either way.
bool CGoogleDriveClient::setAuthorization(const std::optional<Authorization>& authorization) {
    if (!authorization || authorization->accessToken.empty()) {
        auth_.clearTokens();
        return !authorization;
    }
    // A new account's tokens replace the old ones whole.
    auth_.clearTokens();
    return auth_.storeTokens(authorization->accessToken, authorization->refreshToken);
}

bool CGoogleDriveClient::isAPIAddress(const std::string& url) const {
    const std::string origin = platform::HttpClient::originOf(url);
    // An address without a usable origin gives an empty text. Without the first test, two such
    // addresses would compare equal and pass as the API host.
    return !origin.empty() && origin == platform::HttpClient::originOf(settings().apiBase);
}

std::string CGoogleDriveClient::filesURL(const std::string& suffix) const {
    return settings().apiBase + "/drive/v3/files" + suffix;
}

// For the id a'b the query is 'a\'b' in parents: the quote inside the id stays part of the literal
// and does not close it.
std::string CGoogleDriveClient::parentsQuery(const std::string& folderId) {
    std::string literal;
    for (char c : folderId) {
        if (c == '\'' || c == '\\') literal.push_back('\\');
        literal.push_back(c);
    }
    return "'" + literal + "' in parents";
}

CGoogleDriveClient::Result CGoogleDriveClient::resultOf(const platform::HttpResponse& response, bool jsonBody) {
    Result result;
    // Picks the service's own wording out of {"error": {"message": "..."}}. In any other shape,
    // such as an error that is plain text, it answers nothing.
    auto message = [](const nlohmann::json& body) -> std::optional<std::string> {
        auto error = body.find("error");
        if (error == body.end() || !error->is_object()) return std::nullopt;
        auto text = error->find("message");
        if (text == error->end() || !text->is_string()) return std::nullopt;
        return text->get<std::string>();
    };
    // Failures are taken first, so a download's error answer is still read for its message
    // although its content is never parsed as JSON.
    if (result.takeFailure(response, message)) return result;
    if (!jsonBody) {
        result.ok = true;
        return result;
    }
    // A deletion answers 204 with no body.
    result.takeObject(response.body, response.status == 204, nlohmann::json::object());
    return result;
}

// The job produces the raw response and the parsing step makes the result from it, both away from
// the main thread. With jsonBody false a success carries no value.
CGoogleDriveClient::Call CGoogleDriveClient::startRead(std::string name, Job job, bool jsonBody, Progress progress,
                                                      Callback done) {
    return platform::HttpCall::startParsed<Result>(
        std::move(name), std::move(job),
        [jsonBody](platform::HttpResponse&& response) { return resultOf(response, jsonBody); }, std::move(progress),
        std::move(done));
}

// For requests that need one exchange and no progress. The request is captured by value, as the
// job runs after the caller's frame is gone.
CGoogleDriveClient::Call CGoogleDriveClient::jsonCall(std::string name, platform::HttpRequest request, Callback done) {
    return startRead(
        std::move(name),
        [this, request = std::move(request)](platform::HttpCall& call) { return auth_.performAuthorized(call, request); },
        true, {}, std::move(done));
}

CGoogleDriveClient::Call CGoogleDriveClient::authorizeWithCode(const std::string& code,
                                                              const std::string& codeVerifier,
                                                              const std::string& redirectURI,
                                                              std::function<void(bool signedIn)> done) {
    // An empty code is refused without a request. The outcome still goes through the main run
    // loop, as a real reply would, and the caller gets a null call, so it must check before
    // cancelling.
    if (code.empty()) {
        platform::RunLoop::main().post([done = std::move(done)] { done(false); });
        return nullptr;
    }
    std::vector<std::pair<std::string, std::string>> fields = {
        {"grant_type", "authorization_code"}, {"code", code}, {"redirect_uri", redirectURI}};
    if (!codeVerifier.empty()) fields.emplace_back("code_verifier", codeVerifier);
    return platform::HttpCall::start(
        "Google Drive sign-in",
        [this, fields = std::move(fields)](platform::HttpCall& call) { return auth_.requestTokens(call, fields); },
        {}, [done = std::move(done)](const platform::HttpResponse& response) { done(response.ok()); });
}

// Follows nextPageToken until a page comes without one, on a single worker job. With a digest,
// pages are handed over as they arrive, so a failure on the third page leaves the first two
// already digested; the caller must judge them by the final result.
CGoogleDriveClient::Call CGoogleDriveClient::listFiles(const std::string& folderId, Callback done,
                                                      PageDigest digest) {
    // The query holds quotes and blanks and must be escaped as a whole. The address is built once
    // here, so a change of settings cannot send later pages to another host.
    const std::string base = filesURL("?q=" + TextUtils::percentEscapeUnreserved(parentsQuery(folderId)) +
                                      "&fields=*&pageSize=1000&" + kSharedDrives + "&includeTeamDriveItems=true");
    return startRead(
        "Google Drive listing",
        [this, base, digest = std::move(digest)](platform::HttpCall& call) {
            nlohmann::json files = nlohmann::json::array();
            CCloudListingGuard guard;
            std::string pageToken;
            for (;;) {
                platform::HttpRequest request;
                request.url = base;
                if (!pageToken.empty()) request.url += "&pageToken=" + TextUtils::percentEscapeUnreserved(pageToken);
                platform::HttpResponse response = auth_.performAuthorized(call, request);
                if (!response.ok()) return response;
                auto page = CCloudApiResult::parse(response.body);
                if (!page.is_object() || (page.contains("files") && !page["files"].is_array())) {
                    response.error = "the listing answer is not usable";
                    return response;
                }
                // A page without "files" counts as empty and does not end the listing: only the
                // token decides whether more follows.
                const size_t count = page.contains("files") ? page["files"].size() : 0;
                // Cleared first so that the last page, which has no token, ends the loop; a
                // leftover token would ask for the same page again.
                pageToken.clear();
                if (page.contains("nextPageToken") && page["nextPageToken"].is_string()) {
                    pageToken = page["nextPageToken"].get<std::string>();
                }
                // The guard is asked before the page is used, so a page it stops at is neither
                // digested nor gathered. The status is reset because the page itself had arrived
                // successfully.
                if (auto stop = guard.pageDone(count, pageToken)) {
                    response.status = 0;
                    response.error = *stop;
                    return response;
                }
                // The digest sees the entries with every field the service sent, unlike the
                // gathered ones below.
                if (count > 0 && digest) {
                    digest(page["files"]);
                } else if (count > 0) {
                    // Only the fields a listed file is made of are kept.
                    for (const auto& entry : page["files"]) {
                        files.push_back(CCloudApiResult::plainFields(
                            entry, {"id", "name", "mimeType", "fileExtension", "trashed", "modifiedTime",
                                    "createdTime", "size"}));
                    }
                }
                if (pageToken.empty()) {
                    // The last page's response is reused as the answer, its body replaced by the
                    // merged list, which resultOf then parses like any other. When a digest took
                    // the pages the list is empty.
                    response.body = CCloudApiResult::bodyText({{"files", std::move(files)}});
                    return response;
                }
            }
        },
        true, {}, std::move(done));
}

CGoogleDriveClient::Call CGoogleDriveClient::fetch(const std::string& url, const std::string& destinationFile,
                                                  Progress progress, Callback done) {
    // Judged once, against the settings at the time of the call. The refusal itself is made inside
    // the job, so the caller hears of it through the callback like any other failure.
    const bool onAPIHost = isAPIAddress(url);
    return startRead(
        "Google Drive download",
        [this, url, destinationFile, onAPIHost](platform::HttpCall& call) {
            if (!onAPIHost) {
                platform::HttpResponse refused;
                refused.error = "the download address is not on the service's host";
                return refused;
            }
            platform::HttpRequest request;
            request.url = url;
            // The content is written to this file instead of the response body, which is why the
            // call is started without JSON parsing.
            request.downloadFile = destinationFile;
            return auth_.performAuthorized(call, request);
        },
        false, std::move(progress), std::move(done));
}

// Without a local file one metadata request is enough, and progress is not reported. With one, a
// first request opens an upload session for the metadata and a second sends the content to the
// address that session answers.
CGoogleDriveClient::Call CGoogleDriveClient::createFile(const std::string& name, const std::string& parentId,
                                                       const std::optional<std::string>& localFile,
                                                       const std::string& mimeType, Progress progress, Callback done) {
    nlohmann::json metadata = {{"name", name}, {"parents", nlohmann::json::array({parentId})}};
    if (!localFile) {
        metadata["mimeType"] = mimeType;
        return jsonCall("Google Drive upload", jsonRequest("POST", filesURL(std::string("?") + kSharedDrives), metadata),
                        std::move(done));
    }
    const std::string startURL =
        settings().apiBase + "/upload/drive/v3/files?uploadType=resumable&" + kSharedDrives;
    return startRead(
        "Google Drive upload",
        [this, startURL, metadata, file = *localFile, mimeType](platform::HttpCall& call) {
            platform::HttpResponse failed;
            // No session is asked for a file that leads out of the container
            // (the content is judged again as it is opened).
            if (!platform::Container::namesOpenDescriptor(file) && platform::Container::leadsOutside(file)) {
                failed.error = "the file to send leads outside the container";
                failed.bodyFileLeadsOutside = true;
                return failed;
            }
            // The size is announced when the session is opened, so it has to be known before any
            // request is made. An empty file passes with size 0.
            auto size = regularFileSize(file);
            if (!size) {
                failed.error = "the file to send could not be opened";
                return failed;
            }
            platform::HttpRequest start = jsonRequest("POST", startURL, metadata);
            start.headers.push_back("X-Upload-Content-Type: " + mimeType);
            start.headers.push_back("X-Upload-Content-Length: " + std::to_string(*size));
            platform::HttpResponse session = auth_.performAuthorized(call, start, 0, *size);
            if (!session.ok()) return session;
            // The session address must lie on the API host: the content and
            // the token go nowhere else.
            const std::string location = session.header("location").value_or("");
            if (location.empty() || !isAPIAddress(location)) {
                // The session request succeeded, so its status is reset to keep the refused
                // address from reading as a success.
                session.status = 0;
                session.error = "the upload session address is not usable";
                return session;
            }
            platform::HttpRequest content;
            content.method = "PUT";
            content.url = location;
            content.headers.push_back("Content-Type: " + mimeType);
            content.bodyFile = file;
            content.bodyFileInContainer = true;
            // The whole file goes in one PUT. Its answer, not the session's, describes the created
            // file and becomes the result.
            return auth_.performAuthorized(call, content, 0, *size);
        },
        true, std::move(progress), std::move(done));
}

// PATCH changes only the fields in the body, so the file's other metadata stays. The id is escaped
// to remain a single path segment, whatever characters it holds.
CGoogleDriveClient::Call CGoogleDriveClient::updateName(const std::string& fileId, const std::string& name,
                                                       Callback done) {
    return jsonCall("Google Drive rename",
                    jsonRequest("PATCH",
                                filesURL("/" + TextUtils::percentEscapeUnreserved(fileId) + "?" + kSharedDrives),
                                {{"name", name}}),
                    std::move(done));
}

CGoogleDriveClient::Call CGoogleDriveClient::createFolder(const std::string& name, const std::string& parentId,
                                                         Callback done) {
    return jsonCall("Google Drive new folder",
                    jsonRequest("POST", filesURL(std::string("?") + kSharedDrives),
                                {{"name", name},
                                 {"mimeType", kFolderType},
                                 {"parents", nlohmann::json::array({parentId})}}),
                    std::move(done));
}

// Drive deletes for good here and does not move the item to the trash. The empty 204 answer
// becomes an empty JSON object, so success looks the same as for the other calls.
CGoogleDriveClient::Call CGoogleDriveClient::deleteFile(const std::string& fileId, Callback done) {
    platform::HttpRequest request;
    request.method = "DELETE";
    request.url = filesURL("/" + TextUtils::percentEscapeUnreserved(fileId) + "?" + kSharedDrives);
    return jsonCall("Google Drive delete", std::move(request), std::move(done));
}
