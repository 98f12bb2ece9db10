/*
 * Talks to the Dropbox HTTP API: JSON calls, file downloads, uploads in one request or in chunks,
 * and the browser sign-in. The public operations build a job and hand it to startRead, which runs
 * it as an HttpCall; the job sends its requests through auth_, and resultOf turns the last
 * response into the Result given to the callback. Addresses are copied from the settings when an
 * operation starts, so a later setSettings does not redirect its requests. Sign-in takes two steps
 * that share signIn_: beginAuthorization makes the page address, then handleRedirectURLCompletion
 * takes the redirect that comes back.
 */
#include "connectors/Dropbox/CDropboxClient.h"
#include "connectors/Http/CCloudClientSettings.h"
#include "connectors/Http/CEnvironmentSettings.h"

#include "platform/services/InstanceOwner.h"
#include "platform/services/RunLoop.h"
#include "platform/services/TextUtils.h"


#include <ctime>
#include <sys/stat.h>

namespace {

constexpr const char* kKeychainService = "Quillmere.Dropbox";

// Gives nothing for a missing path and also for a directory or other non-regular file, so callers
// can use it as a test that there is a file to send.
std::optional<uint64_t> fileSize(const std::string& path) {
    struct stat info {};
    if (stat(path.c_str(), &info) != 0 || !S_ISREG(info.st_mode)) return std::nullopt;
    return static_cast<uint64_t>(info.st_size);
}

// The argument travels in a header because the body is reserved for the file's bytes.
platform::HttpRequest contentRequest(const std::string& url, const nlohmann::json& argument) {
    platform::HttpRequest request;
    request.method = "POST";
    request.url = url;
    request.headers.push_back("Dropbox-API-Arg: " + CDropboxClient::apiArgument(argument));
    request.headers.push_back("Content-Type: application/octet-stream");
    return request;
}

platform::HttpRequest dropboxClientJsonRequest(const std::string& url, const nlohmann::json& argument) {
    platform::HttpRequest request;
    request.method = "POST";
    request.url = url;
    request.headers.push_back("Content-Type: application/json");
    // Invalid UTF-8, which a file name may contain, is replaced instead of making dump throw.
    request.body = argument.dump(-1, ' ', true, nlohmann::json::error_handler_t::replace);
    return request;
}

}  // namespace

void CDropboxClient::readAddressesFromEnvironment(Settings& settings) {
    CEnvironmentSettings::read({
        {"QUILLMERE_DROPBOX_API_BASE", &settings.apiBase},
        {"QUILLMERE_DROPBOX_CONTENT_BASE", &settings.contentBase},
        {"QUILLMERE_DROPBOX_AUTHORIZE_BASE", &settings.authorizeBase},
    });
}

CDropboxClient& CDropboxClient::shared() {
    // Its constructor is private: only this accessor makes one.
    return *platform::InstanceOwner::shared<CDropboxClient>(
        [] { return std::shared_ptr<CDropboxClient>(new CDropboxClient()); });
}

// auth_ is built from settings_, so settings_ has to be declared before auth_ in the class.
CDropboxClient::CDropboxClient() : auth_(kKeychainService, settings_.apiBase + "/oauth2/token", settings_.clientId) {}

// Returns a copy read under mutex_, so an operation keeps one consistent set of values while it
// runs.
CDropboxClient::Settings CDropboxClient::settings() const { return CCloudClientSettings::read(mutex_, settings_); }

void CDropboxClient::setSettings(Settings settings) {
    // Built before the call below because settings is moved there, and the order in which
    // arguments are evaluated is not fixed.
    std::string tokenURL = settings.apiBase + "/oauth2/token";
    CCloudClientSettings::replace(mutex_, settings_, std::move(settings), auth_, std::move(tokenURL));
}

std::string CDropboxClient::apiArgument(const nlohmann::json& argument) {
    return argument.dump(-1, ' ', true, nlohmann::json::error_handler_t::replace);
}

// Formats in UTC, whatever the device's time zone: 0 gives "1970-01-01T00:00:00Z".
std::string CDropboxClient::serviceDate(int64_t secondsSince1970) {
    std::time_t seconds = static_cast<std::time_t>(secondsSince1970);
    std::tm parts{};
    gmtime_r(&seconds, &parts);
    char text[32];
    std::strftime(text, sizeof text, "%Y-%m-%dT%H:%M:%SZ", &parts);
    return text;
}

// Failures are settled first; only a response that takeFailure does not claim has its answer read,
// from the body or from a header.
CDropboxClient::Result CDropboxClient::resultOf(const platform::HttpResponse& response, bool jsonBody) {
    Result result;
    auto summary = [](const nlohmann::json& body) -> std::optional<std::string> {
        if (body.contains("error_summary") && body["error_summary"].is_string()) return body["error_summary"];
        return std::nullopt;
    };
    if (result.takeFailure(response, summary)) {
        // Only a 401 that the server really sent counts as an authorization error; a cancelled
        // call or one with a transport error does not.
        result.authorizationError = !result.canceled && response.error.empty() && response.status == 401;
        return result;
    }
    if (jsonBody) {
        result.takeObject(response.body);
    } else {
        // A download's body is the file itself, so its metadata comes in this header.
        result.takeObject(response.header("dropbox-api-result").value_or(""));
    }
    return result;
}

// digest runs inside the parsing step and only on a successful result, so it sees the parsed
// answer before done receives it.
CDropboxClient::Call CDropboxClient::startRead(std::string name, platform::HttpCall::Job job, bool jsonBody,
                                                 Progress progress, Callback done, Digest digest) {
    return platform::HttpCall::startParsed<Result>(
        std::move(name), std::move(job),
        [jsonBody, digest = std::move(digest)](platform::HttpResponse&& response) {
            Result result = resultOf(response, jsonBody);
            if (result.ok && digest) digest(result);
            return result;
        },
        std::move(progress), std::move(done));
}

// The job keeps a plain this pointer for auth_, so the client must outlive its running calls.
CDropboxClient::Call CDropboxClient::rpc(const std::string& route, nlohmann::json argument, Callback done,
                                         Digest digest) {
    const std::string url = settings().apiBase + "/2/" + route;
    return startRead(
        "Dropbox request",
        [this, url, argument = std::move(argument)](platform::HttpCall& call) {
            return auth_.performAuthorized(call, dropboxClientJsonRequest(url, argument));
        },
        true, {}, std::move(done), std::move(digest));
}

CDropboxClient::Call CDropboxClient::listFolder(const std::string& path, Callback done, Digest digest) {
    return rpc("files/list_folder", {{"path", path}}, std::move(done), std::move(digest));
}

// The cursor comes from the previous listing answer; large folders arrive in several pages.
CDropboxClient::Call CDropboxClient::listFolderContinue(const std::string& cursor, Callback done, Digest digest) {
    return rpc("files/list_folder/continue", {{"cursor", cursor}}, std::move(done), std::move(digest));
}

// With autorename a name conflict gives the item another name instead of an error, so the final
// name must be taken from the answer, not from toPath.
CDropboxClient::Call CDropboxClient::moveV2(const std::string& fromPath, const std::string& toPath, Callback done) {
    return rpc("files/move_v2",
               {{"from_path", fromPath}, {"to_path", toPath}, {"allow_shared_folder", true}, {"autorename", true},
                {"allow_ownership_transfer", true}},
               std::move(done));
}

CDropboxClient::Call CDropboxClient::createFolderV2(const std::string& path, Callback done) {
    return rpc("files/create_folder_v2", {{"path", path}, {"autorename", true}}, std::move(done));
}

CDropboxClient::Call CDropboxClient::deleteV2(const std::string& path, Callback done) {
    return rpc("files/delete_v2", {{"path", path}}, std::move(done));
}

CDropboxClient::Call CDropboxClient::download(const std::string& path, const std::string& destinationFile,
                                              Progress progress, Callback done) {
    const std::string url = settings().contentBase + "/2/files/download";
    return startRead(
        "Dropbox download",
        [this, url, path, destinationFile](platform::HttpCall& call) {
            platform::HttpRequest request = contentRequest(url, {{"path", path}});
            request.downloadFile = destinationFile;
            return auth_.performAuthorized(call, request);
        },
        false, std::move(progress), std::move(done));
}

CDropboxClient::Call CDropboxClient::upload(const std::string& path, const std::string& localFile, Progress progress,
                                            Callback done) {
    const std::string url = settings().contentBase + "/2/files/upload";
    // The modification time sent is the moment of the call, not the local file's own.
    const std::string now = serviceDate(static_cast<int64_t>(std::time(nullptr)));
    return startRead(
        "Dropbox upload",
        [this, url, path, localFile, now](platform::HttpCall& call) {
            platform::HttpRequest request = contentRequest(
                url, {{"path", path}, {"autorename", true}, {"client_modified", now}, {"mute", true}});
            request.bodyFile = localFile;
            request.bodyFileInContainer = true;
            // Checked before anything is sent; the error text makes the call end as an ordinary
            // failed response.
            if (!fileSize(localFile)) {
                platform::HttpResponse missing;
                missing.error = "the file to send could not be opened";
                return missing;
            }
            return auth_.performAuthorized(call, request);
        },
        true, std::move(progress), std::move(done));
}

// Sends the file as a chain of chunks within one job, then commits it. With a size of 10 and a
// chunk size of 4, the chunks start at 0, 4 and 8 with lengths 4, 4 and 2, and the commit names
// offset 10.
CDropboxClient::Call CDropboxClient::uploadSessionBatch(const std::string& localFile, const std::string& path,
                                                        Progress progress, Callback done) {
    const Settings current = settings();
    return startRead(
        "Dropbox upload session",
        [this, current, localFile, path](platform::HttpCall& call) {
            platform::HttpResponse failed;
            auto size = fileSize(localFile);
            if (!size) {
                failed.error = "the file to send could not be opened";
                return failed;
            }
            // A configured size of 0 would leave offset unchanged and the loop endless, hence the
            // minimum of 1.
            const uint64_t chunk = std::max<uint64_t>(current.uploadChunkSize, 1);
            std::string sessionId;
            uint64_t offset = 0;
            // The body runs at least once, so an empty file also opens a session and gets the id
            // the commit needs.
            do {
                const uint64_t length = std::min(chunk, *size - offset);
                nlohmann::json argument;
                std::string route;
                if (sessionId.empty()) {
                    route = "upload_session/start";
                    argument = {{"close", false}};
                } else {
                    route = "upload_session/append_v2";
                    // offset is the number of bytes already accepted, which the service compares
                    // with its own count.
                    argument = {{"cursor", {{"session_id", sessionId}, {"offset", offset}}}, {"close", false}};
                }
                platform::HttpRequest request = contentRequest(current.contentBase + "/2/files/" + route, argument);
                request.bodyFile = localFile;
                request.bodyFileInContainer = true;
                request.bodyFileOffset = offset;
                request.bodyFileLength = length;
                platform::HttpResponse response = auth_.performAuthorized(call, request, offset, *size);
                // Any failed chunk ends the upload before the commit. The session id is local to
                // this job, so a new attempt starts again from the first byte.
                if (!response.ok()) return response;
                if (sessionId.empty()) {
                    auto body = CCloudApiResult::parse(response.body);
                    if (!body.is_object() || !body.contains("session_id") || !body["session_id"].is_string() ||
                        body["session_id"].get<std::string>().empty()) {
                        // The HTTP status was a success here; it is overwritten so that an answer
                        // without a session id is reported as a failure.
                        response.status = 0;
                        response.error = "the upload session answer is not usable";
                        return response;
                    }
                    sessionId = body["session_id"].get<std::string>();
                }
                offset += length;
            } while (offset < *size);
            nlohmann::json entries = nlohmann::json::array();
            // The batch holds this one file, and its outcome stands in the entries of the answer.
            entries.push_back({{"cursor", {{"session_id", sessionId}, {"offset", offset}}}, {"commit", {{"path", path}}}});
            return auth_.performAuthorized(
                call, dropboxClientJsonRequest(current.apiBase + "/2/files/upload_session/finish_batch_v2", {{"entries", entries}}));
        },
        true, std::move(progress), std::move(done));
}

// Returns an empty string when signIn_ cannot begin, so the caller must check before opening the
// page.
std::string CDropboxClient::beginAuthorization() {
    auto pkce = signIn_.begin();
    if (!pkce) return {};
    const Settings current = settings();
    CAuthorizationCodeFlow::Fields fields = {{"client_id", current.clientId},
                                             {"response_type", "code"},
                                             {"token_access_type", "offline"},
                                             {"redirect_uri", current.redirectURI}};
    fields.insert(fields.end(), pkce->begin(), pkce->end());
    return current.authorizeBase + "/oauth2/authorize?" + platform::HttpClient::formBody(fields);
}

// Relies on the state beginAuthorization left in signIn_, and on a redirect address that has not
// changed since then.
bool CDropboxClient::handleRedirectURLCompletion(const std::string& url, std::function<void(bool signedIn)> done) {
    return signIn_.finishWithRedirect(url, settings().redirectURI, auth_, "Dropbox sign-in", std::move(done));
}

void CDropboxClient::unlinkAll() {
    auth_.clearTokens();
    // Drops a sign-in still under way too, so that it does not outlast the unlinking.
    signIn_.reset();
}
