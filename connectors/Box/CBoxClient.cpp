/*
 * Talks to the Box web API for the file browser. File and folder methods build a request, start
 * runs it as an HttpCall job with the session's tokens, and the answer becomes a Result that an
 * optional digest can reshape before the callback. The tokens are reached through auth_, while
 * mutex_ guards settings_ and pendingState_. For a sign-in, authorizeURL must come first: it
 * stores a fresh state, which authorizationCodeGrant matches against the redirect before trading
 * the code for tokens. Token changes and the outcome of a sign-in are announced through
 * NotificationCenter.
 */
#include "connectors/Box/CBoxClient.h"

#include "connectors/Http/CCloudApiResult.h"
#include "connectors/Http/CCloudClientSettings.h"
#include "connectors/Http/CCloudListingGuard.h"
#include "connectors/Http/CEnvironmentSettings.h"

#include "platform/services/InstanceOwner.h"
#include "platform/services/Keychain.h"
#include "platform/services/NotificationCenter.h"
#include "platform/services/RunLoop.h"
#include "platform/services/TextUtils.h"

#include <openssl/rand.h>

#include <cstdlib>

namespace {

using json = nlohmann::json;
using platform::TextUtils;

constexpr const char* kAccessTokenAccount = "access_token";

// Gives two hex digits per random byte, so 16 bytes make 32 characters. When OpenSSL can't supply
// random bytes the result is empty, and each caller decides what that means.
std::optional<std::string> randomHex(size_t bytes) {
    std::string buffer(bytes, '\0');
    if (RAND_bytes(reinterpret_cast<unsigned char*>(buffer.data()), static_cast<int>(bytes)) != 1) return std::nullopt;
    return TextUtils::hexString(buffer, false);
}

// Ids and markers are put into URLs as data: a slash or question mark inside one must not change
// the route or start a query.
std::string escaped(const std::string& id) { return TextUtils::percentEscapeUnreserved(id); }

// A name inside a multipart header line: no quote or line break can end it.
std::string headerSafe(const std::string& name) {
    std::string out;
    for (char c : name) {
        // The name a"b.txt, for example, becomes a%22b.txt. Other characters pass through
        // unchanged, UTF-8 bytes included.
        if (c == '"') {
            out += "%22";
        } else if (c == '\r') {
            out += "%0D";
        } else if (c == '\n') {
            out += "%0A";
        } else {
            out += c;
        }
    }
    return out;
}

// The closure owns the name and the user info, so both outlive the caller's frame until the main
// run loop gets to them.
void postOnMain(std::string name, std::map<std::string, std::any> userInfo = {}) {
    platform::RunLoop::main().post([name = std::move(name), userInfo = std::move(userInfo)] {
        platform::NotificationCenter::defaultCenter().postNotificationName(name, {}, userInfo);
    });
}

}  // namespace

// Returns the values without applying them; they take effect once passed to setSettings.
CBoxClient::Settings CBoxClient::settingsFromEnvironment() {
    Settings settings;
    CEnvironmentSettings::read({
        {"QUILLMERE_BOX_CLIENT_ID", &settings.clientId},
        {"QUILLMERE_BOX_CLIENT_SECRET", &settings.clientSecret},
        {"QUILLMERE_BOX_API_BASE", &settings.apiBase},
        {"QUILLMERE_BOX_UPLOAD_BASE", &settings.uploadBase},
        {"QUILLMERE_BOX_AUTHORIZE_BASE", &settings.authorizeBase},
        {"QUILLMERE_BOX_REDIRECT_URI", &settings.redirectURI},
    });
    return settings;
}

CBoxClient& CBoxClient::shared() {
    // Its constructor is private: only this accessor makes one.
    return *platform::InstanceOwner::shared<CBoxClient>([] { return std::shared_ptr<CBoxClient>(new CBoxClient()); });
}

// auth_ is built from settings_, so settings_ has to be declared before auth_ in the class.
// Members are initialized in declaration order, whatever the order written here.
CBoxClient::CBoxClient()
    : auth_(kKeychainService, settings_.apiBase + "/oauth2/token", settings_.clientId) {}

CBoxClient::Settings CBoxClient::settings() const { return CCloudClientSettings::read(mutex_, settings_); }

void CBoxClient::setSettings(Settings settings) {
    auth_.setClientSecret(settings.clientSecret);
    // Built before the call below because settings is moved there, and the order in which
    // arguments are evaluated is not fixed. The path is appended directly, so apiBase must not end
    // in a slash.
    std::string tokenURL = settings.apiBase + "/oauth2/token";
    CCloudClientSettings::replace(mutex_, settings_, std::move(settings), auth_, std::move(tokenURL));
}

// Starts from a copy of the current settings, so the base addresses, redirect URI and page size
// stay as they are.
void CBoxClient::setClientIDClientSecret(const std::string& clientId, const std::string& clientSecret) {
    Settings current = settings();
    current.clientId = clientId;
    current.clientSecret = clientSecret;
    setSettings(std::move(current));
}

// An empty token and the marker left by invalidateTokens both count as no token, so callers never
// see the marker as a usable value.
std::optional<std::string> CBoxClient::refreshToken() const {
    auto token = auth_.refreshToken();
    if (!token || token->empty() || *token == kInvalidRefreshToken) return std::nullopt;
    return token;
}

// Either token is enough: a session without an access token still counts as signed in while it
// holds a usable refresh token.
bool CBoxClient::isAuthorized() const { return auth_.accessToken().has_value() || refreshToken().has_value(); }

// Signs out. The marker is written after clearTokens, so the clearing cannot take it away again,
// and refreshToken then reports no token. Dropping the pending state means that a redirect from a
// sign-in page still open ends as an authentication error instead of signing in.
void CBoxClient::invalidateTokens() {
    auth_.clearTokens();
    const std::string marker = kInvalidRefreshToken;
    platform::Keychain::add({kKeychainService, kRefreshTokenAccount, {}, {marker.begin(), marker.end()}});
    std::lock_guard lock(mutex_);
    pendingState_.reset();
}

// Turns one JSON entry into an item. An entry without a type or a non-empty id, or of a type other
// than the three below, gives nothing, so callers must be ready to skip it. A missing name is
// tolerated and becomes an empty string.
std::optional<CBoxItem> CBoxClient::itemOf(const json& entry) {
    auto type = CCloudApiResult::stringField(entry, "type");
    auto id = CCloudApiResult::stringField(entry, "id");
    if (!type || !id || id->empty()) return std::nullopt;
    if (*type != "file" && *type != "folder" && *type != "web_link") return std::nullopt;
    return CBoxItem{*id, *type, CCloudApiResult::stringField(entry, "name").value_or("")};
}

CBoxClient::Result CBoxClient::resultOf(const platform::HttpResponse& response) {
    Result result;
    if (result.takeFailure(response, [](const json& body) { return CCloudApiResult::stringField(body, "message"); })) {
        // The HTTP status becomes the code only when the server's answer is the failure, such as
        // 404. A canceled call or one with its own error text keeps the code it had.
        if (!result.canceled && response.error.empty()) result.code = response.status;
        return result;
    }
    // Some answers (a deletion) have no body.
    result.takeObject(response.body, true);
    return result;
}

// The base is read when the request is built, so a later setSettings does not redirect a request
// already made.
platform::HttpRequest CBoxClient::apiRequest(const std::string& method, const std::string& route) const {
    platform::HttpRequest request;
    request.method = method;
    request.url = settings().apiBase + route;
    return request;
}

// Common path of the API calls. The job does the network work, the parser makes the Result, and
// the last closure posts notifications before calling done. The job uses this, so the client must
// outlive its calls.
CBoxClient::Call CBoxClient::start(std::string name, std::function<platform::HttpResponse(platform::HttpCall&)> job,
                                   Callback done, Progress progress, Digest digest) {
    struct Events {
        bool refreshed = false;
        bool unauthorized = false;
    };
    // Shared by the job, which fills it in, and the completion closure, which reads it after the
    // job has ended.
    auto events = std::make_shared<Events>();
    auto wrapped = [this, job = std::move(job), events](platform::HttpCall& call) {
        // Checked inside the job rather than before starting it, so a signed-out caller still gets
        // a Call and hears of the failure through done, like other failures. The made-up 401 takes
        // the same route as a real one.
        if (!isAuthorized()) {
            // Nobody is signed in (or the sign-out invalidated the tokens):
            // nothing is sent.
            events->unauthorized = true;
            platform::HttpResponse refused;
            refused.status = 401;
            return refused;
        }
        const auto before = auth_.refreshToken();
        platform::HttpResponse response = job(call);
        const auto after = auth_.refreshToken();
        // A changed refresh token shows that the session renewed its tokens during the job: from A
        // to B counts, from A to none does not.
        events->refreshed = after && after != before;
        // A canceled call is not taken as a lost session, even if its status is 401.
        events->unauthorized = response.status == 401 && !response.canceled;
        return response;
    };
    return platform::HttpCall::startParsed<Result>(
        std::move(name), std::move(wrapped),
        [digest = std::move(digest)](platform::HttpResponse&& response) {
            Result result = resultOf(response);
            // The digest runs before the callback and only on success, so it can rely on a usable
            // value.
            if (result.ok && digest) digest(result);
            return result;
        },
        std::move(progress),
        [events, done = std::move(done)](const Result& read) {
            auto& center = platform::NotificationCenter::defaultCenter();
            // Both notifications can come from one call, when the tokens were renewed and the
            // answer was still 401.
            if (events->refreshed) center.postNotificationName(kNotificationTokensRefreshed);
            if (events->unauthorized) {
                // The parsed result is const, so a copy carries the new code. Callers therefore
                // test for kErrorUnauthorized rather than 401.
                Result result = read;
                result.code = kErrorUnauthorized;
                center.postNotificationName(kNotificationRefreshError);
                if (done) done(result);
                return;
            }
            if (done) done(read);
        });
}

// For calls that need a single request; folderItems uses start directly because its job sends
// several.
CBoxClient::Call CBoxClient::send(std::string name, platform::HttpRequest request, Callback done, Progress progress) {
    return start(
        std::move(name), [this, request = std::move(request)](platform::HttpCall& call) {
            return auth_.performAuthorized(call, request);
        },
        std::move(done), std::move(progress));
}

CBoxClient::Call CBoxClient::folderItems(const std::string& folderId, Callback done, Digest digest) {
    const Settings current = settings();
    // Fixed before the job starts, so all pages use the same base and page size even if the
    // settings change meanwhile.
    const std::string base = current.apiBase + "/2.0/folders/" + escaped(folderId) +
                             "/items?fields=type,id,name&usemarker=true&limit=" + std::to_string(current.pageSize);
    // The merged entries go from the job to the result as they are, on the
    // worker: never written out as text and read again.
    auto merged = std::make_shared<json>();
    // All pages are fetched within one call, so the caller gets one callback with the whole
    // folder, not one per page.
    return start(
        "Box folder items",
        [this, base, merged](platform::HttpCall& call) {
            json entries = json::array();
            std::string marker;
            CCloudListingGuard guard;
            platform::HttpResponse response;
            for (;;) {
                platform::HttpRequest request;
                // The first request has no marker. If its answer holds next_marker m1, the second
                // adds &marker=m1, and a page without a marker ends the loop.
                request.url = marker.empty() ? base : base + "&marker=" + escaped(marker);
                response = auth_.performAuthorized(call, request);
                // A failed page ends the listing with that page's response, and the entries
                // gathered so far are dropped.
                if (!response.ok()) return response;
                auto body = CCloudApiResult::parse(response.body);
                // page points into body, so body must stay alive until the entries are copied and
                // the guard has its count.
                const auto* page = CCloudApiResult::arrayField(body, "entries");
                if (!page) {
                    response.error = "the listing is not usable";
                    return response;
                }
                // Only the fields asked for are kept, whatever else an entry holds.
                for (const auto& entry : *page) entries.push_back(CCloudApiResult::plainFields(entry, {"type", "id", "name"}));
                marker = CCloudApiResult::stringField(body, "next_marker").value_or("");
                // The guard sees each page's size and next marker. If it returns a reason to stop,
                // that becomes the response's error, so a listing cut short is not passed off as
                // complete.
                if (auto stop = guard.pageDone(page->size(), marker)) {
                    response.error = *stop;
                    return response;
                }
                if (marker.empty()) break;
            }
            // Replaces the last page's text with a small object that resultOf can parse; the
            // digest below then puts the merged entries in its place. total_count is taken before
            // entries is moved, since braced lists are evaluated from left to right.
            response.body = "{}";
            *merged = {{"total_count", entries.size()}, {"entries", std::move(entries)}};
            return response;
        },
        std::move(done), {},
        [merged, digest = std::move(digest)](Result& result) {
            // Set before the caller's digest runs, so that digest sees the merged entries and not
            // the placeholder object.
            result.value = std::move(*merged);
            if (digest) digest(result);
        });
}

CBoxClient::Call CBoxClient::folderInfo(const std::string& folderId, Callback done) {
    return send("Box folder information", apiRequest("GET", "/2.0/folders/" + escaped(folderId)), std::move(done));
}

CBoxClient::Call CBoxClient::fileInfo(const std::string& fileId, Callback done) {
    return send("Box file information", apiRequest("GET", "/2.0/files/" + escaped(fileId)), std::move(done));
}

CBoxClient::Call CBoxClient::download(const std::string& fileId, const std::string& destinationFile,
                                      Progress progress, Callback done) {
    // The content goes to destinationFile, so the callback's result tells how the download ended
    // rather than carrying the data.
    platform::HttpRequest request = apiRequest("GET", "/2.0/files/" + escaped(fileId) + "/content");
    request.downloadFile = destinationFile;
    return send("Box download", std::move(request), std::move(done), std::move(progress));
}

CBoxClient::Call CBoxClient::upload(const std::string& localFile, const std::string& name, const std::string& parentId,
                                    const std::string& mimeType, Progress progress, Callback done) {
    const std::string boundary = "quillmere-" + randomHex(16).value_or("boundary-0f3c9a1d");
    platform::HttpRequest request;
    request.method = "POST";
    request.url = settings().uploadBase + "/2.0/files/content";
    request.headers.push_back("Content-Type: multipart/form-data; boundary=" + boundary);
    request.bodyFile = localFile;
    request.bodyFileInContainer = true;
    // The file is sent between bodyPrefix and bodySuffix, so it is never joined to them in memory
    // here. The prefix holds the whole attributes part and the headers of the file part; the blank
    // line at its end must stay, as it separates those headers from the file's bytes. The
    // attributes carry the name unaltered as JSON, while the filename parameter gets the
    // header-safe form.
    request.bodyPrefix = "--" + boundary + "\r\nContent-Disposition: form-data; name=\"attributes\"\r\n\r\n" +
                         CCloudApiResult::bodyText({{"name", name}, {"parent", {{"id", parentId}}}}) + "\r\n--" + boundary +
                         "\r\nContent-Disposition: form-data; name=\"file\"; filename=\"" + headerSafe(name) +
                         "\"\r\nContent-Type: " + headerSafe(mimeType) + "\r\n\r\n";
    // The leading line break belongs to the delimiter, not to the file, and the two closing dashes
    // mark the end of the multipart body.
    request.bodySuffix = "\r\n--" + boundary + "--\r\n";
    return send("Box upload", std::move(request), std::move(done), std::move(progress));
}

// Sends just the new name, so the file's other attributes are left alone. Files and folders have
// separate routes, so the caller must know which kind the id is.
CBoxClient::Call CBoxClient::editFile(const std::string& fileId, const std::string& newName, Callback done) {
    platform::HttpRequest request = apiRequest("PUT", "/2.0/files/" + escaped(fileId));
    request.headers.push_back("Content-Type: application/json");
    request.body = CCloudApiResult::bodyText({{"name", newName}});
    return send("Box rename", std::move(request), std::move(done));
}

CBoxClient::Call CBoxClient::editFolder(const std::string& folderId, const std::string& newName, Callback done) {
    platform::HttpRequest request = apiRequest("PUT", "/2.0/folders/" + escaped(folderId));
    request.headers.push_back("Content-Type: application/json");
    request.body = CCloudApiResult::bodyText({{"name", newName}});
    return send("Box rename", std::move(request), std::move(done));
}

CBoxClient::Call CBoxClient::createFolder(const std::string& name, const std::string& parentId, Callback done) {
    platform::HttpRequest request = apiRequest("POST", "/2.0/folders");
    request.headers.push_back("Content-Type: application/json");
    // The extra braces around id matter: they make parent an object, as in {"id":"0"}, where a
    // single pair would make an array of two strings.
    request.body = CCloudApiResult::bodyText({{"name", name}, {"parent", {{"id", parentId}}}});
    return send("Box new folder", std::move(request), std::move(done));
}

CBoxClient::Call CBoxClient::deleteFile(const std::string& fileId, Callback done) {
    return send("Box delete", apiRequest("DELETE", "/2.0/files/" + escaped(fileId)), std::move(done));
}

// Box refuses to delete a folder that isn't empty unless recursive is set, so this removes the
// contents as well.
CBoxClient::Call CBoxClient::deleteFolder(const std::string& folderId, Callback done) {
    return send("Box delete", apiRequest("DELETE", "/2.0/folders/" + escaped(folderId) + "?recursive=true"),
                std::move(done));
}

// Each call replaces the pending state, so only the redirect of the latest sign-in page can match.
// An empty string means no random state could be made, and the stored one is then left untouched.
std::string CBoxClient::authorizeURL() {
    auto state = randomHex(16);
    if (!state) return {};
    // settings() uses mutex_ itself, so it is called before the lock below and not inside it.
    const Settings current = settings();
    {
        std::lock_guard lock(mutex_);
        pendingState_ = state;
    }
    return current.authorizeBase + "/api/oauth2/authorize?" +
           platform::HttpClient::formBody({{"response_type", "code"},
                                           {"client_id", current.clientId},
                                           {"redirect_uri", current.redirectURI},
                                           {"state", *state}});
}

// Returns false when the URL is not the redirect, leaving the pending state in place. True means
// the redirect was dealt with, not that the sign-in worked; the outcome comes as a notification.
bool CBoxClient::authorizationCodeGrant(const std::string& redirectURL) {
    const Settings current = settings();
    auto fields = CCloudAuthSession::redirectParameters(redirectURL, current.redirectURI);
    if (!fields) return false;
    std::optional<std::string> pending;
    {
        std::lock_guard lock(mutex_);
        // One redirect per sign-in page.
        pending = std::move(pendingState_);
        // Moving from an optional leaves it holding a value, so the reset is what really empties
        // it. A redirect delivered twice then fails the check below the second time.
        pendingState_.reset();
    }
    // Indexing gives an empty string for a parameter that is absent, and the check below relies on
    // that.
    const std::string code = (*fields)["code"];
    const std::string state = (*fields)["state"];
    if (!pending || state.empty() || state != *pending || code.empty()) {
        // If the user declines, the redirect carries an error such as access_denied and no code,
        // and that text becomes the reason.
        std::string reason = (*fields)["error"];
        if (reason.empty()) reason = "the sign-in answer does not belong to this sign-in";
        // Nothing was requested, so the status is 0. It is stored as a long, and a listener has to
        // read it from the std::any as that type.
        postOnMain(kNotificationAuthenticationError, {{"error", reason}, {"status", 0L}});
        return true;
    }
    platform::HttpCall::start(
        "Box sign-in",
        [this, code, redirect = current.redirectURI](platform::HttpCall& call) {
            // OAuth expects the same redirect_uri here as in the authorize request, though no
            // redirect follows.
            return auth_.requestTokens(
                call, {{"grant_type", "authorization_code"}, {"code", code}, {"redirect_uri", redirect}});
        },
        {},
        [](const platform::HttpResponse& response) {
            auto& center = platform::NotificationCenter::defaultCenter();
            if (response.ok()) {
                center.postNotificationName(kNotificationAuthenticated);
                return;
            }
            // An answer without its own error text is reported by its status, for example HTTP
            // 400.
            const std::string reason = response.error.empty() ? "HTTP " + std::to_string(response.status) : response.error;
            center.postNotificationName(kNotificationAuthenticationError, {},
                                        {{"error", reason}, {"status", response.status}});
        });
    return true;
}
