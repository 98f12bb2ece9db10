/*
 * Turns drive operations into HTTP requests, and their replies into items, listing pages or
 * errors. A public method builds a request and hands it to send, which performs it with the
 * account's authorization on a worker and then queues the completion. onClientThread runs queued
 * work in order on one thread that exists only while there is work. Requests refused before
 * sending use the same queue through post, so their callers hear of the failure in the usual way.
 * send and post raise pending_, and the queue lowers it once for each piece of work it has run.
 */
#include "connectors/OneDrive/COneDriveClient.h"
#include "platform/services/ContainerRoot.h"
#include "connectors/Http/CCloudClientSettings.h"
#include "connectors/Http/CEnvironmentSettings.h"

#include "connectors/Http/CCloudApiResult.h"

#include "core/NSDateExtension.h"
#include "platform/services/OwnedFolder.h"
#include "platform/services/Container.h"
#include "platform/services/FileManager.h"
#include "platform/services/InstanceOwner.h"
#include "platform/services/RunLoop.h"
#include "platform/services/TextUtils.h"
#include "platform/services/WorkerThread.h"

#include <algorithm>
#include <cstdlib>

namespace {

// The token session is made with this name for the keychain; changing it would leave tokens kept
// under the old name unfound.
constexpr const char* kOneDriveClientKeychainService = "Quillmere.OneDrive";

platform::HttpRequest oneDriveClientJsonRequest(const std::string& method, const std::string& url, const nlohmann::json& body) {
    platform::HttpRequest request;
    request.method = method;
    request.url = url;
    request.headers.push_back("Content-Type: application/json");
    request.body = CCloudApiResult::bodyText(body);
    return request;
}

nlohmann::json bodyOf(const platform::HttpResponse& response) {
    return CCloudApiResult::parse(response.body);
}

}  // namespace

// ---- items and progress

// The completion of a request answered with the item it made.
std::function<void(const platform::HttpResponse&)> COneDriveClient::itemReply(ItemCompletion done) {
    return [done = std::move(done)](const platform::HttpResponse& response) {
        auto error = errorOf(response);
        std::optional<Item> item;
        if (!error) {
            item = Item::fromJSON(bodyOf(response));
            // A success whose body holds no usable item becomes an error, so done gets either an
            // item or an error, never both and never neither.
            if (!item) error = Error{response.status, false, "the answer is not usable"};
        }
        done(item, error);
    };
}

std::optional<COneDriveClient::Item> COneDriveClient::Item::fromJSON(const nlohmann::json& value) {
    auto id = CCloudApiResult::stringField(value, "id");
    auto name = CCloudApiResult::stringField(value, "name");
    if (!id || id->empty() || !name) return std::nullopt;
    Item item;
    item.id = *id;
    item.name = *name;
    auto size = value.find("size");
    // A negative size counts as 0 (-5 gives 0). One that is missing or not an integer, such as
    // 3.5, leaves the 0 of a new Item.
    if (size != value.end() && size->is_number_integer()) item.size = std::max<int64_t>(size->get<int64_t>(), 0);
    if (auto modified = CCloudApiResult::stringField(value, "lastModifiedDateTime")) {
        item.lastModified = NSDateExtension::dateWithISO8601String(*modified);
    }
    // contains comes first because a const json must not be indexed by a key it lacks. An empty
    // object {} marks a folder; null does not.
    item.folder = value.contains("folder") && value["folder"].is_object();
    return item;
}

// Tokens count up from 1 and are not reused, so an old token cannot remove a later observer. The
// present fraction is not reported here: the observer first hears of the next update.
uint64_t COneDriveClient::Progress::addObserver(Observer observer) {
    std::lock_guard lock(mutex_);
    const uint64_t token = nextToken_++;
    observers_.emplace_back(token, std::move(observer));
    return token;
}

void COneDriveClient::Progress::removeObserver(uint64_t token) {
    std::lock_guard lock(mutex_);
    std::erase_if(observers_, [token](const auto& entry) { return entry.first == token; });
}

void COneDriveClient::Progress::update(uint64_t done, uint64_t total) {
    // An unknown or zero total leaves the fraction where it is rather than
    // making it infinite.
    if (total == 0) return;
    // 50 of 200 gives 0.25; 250 of 200 is held at 1.0.
    const double fraction = std::clamp(static_cast<double>(done) / static_cast<double>(total), 0.0, 1.0);
    fraction_.store(fraction);
    // The observers are copied under the lock and called without it, so one may add or remove
    // observers from inside its call without blocking on mutex_. An observer removed while the
    // copies are being called can therefore still be told once more.
    std::vector<Observer> observers;
    {
        std::lock_guard lock(mutex_);
        for (const auto& entry : observers_) observers.push_back(entry.second);
    }
    for (const auto& observer : observers) observer(fraction);
}

void COneDriveClient::TransferTask::cancel() {
    // An upload refused before sending has no call, and cancelling it does nothing.
    if (call_) call_->cancel();
}

// ---- the client

void COneDriveClient::readAddressesFromEnvironment(Settings& settings) {
    // Only the given settings are filled in. As settings() answers a copy, the addresses take
    // effect once the caller passes them to setSettings.
    CEnvironmentSettings::read({
        {"QUILLMERE_ONEDRIVE_API_BASE", &settings.apiBase},
        {"QUILLMERE_ONEDRIVE_TOKEN_URL", &settings.tokenURL},
        {"QUILLMERE_ONEDRIVE_AUTHORIZE_URL", &settings.authorizeURL},
    });
}

COneDriveClient& COneDriveClient::shared() {
    // Its constructor is private: only this accessor makes one.
    return *platform::InstanceOwner::shared<COneDriveClient>(
        [] { return std::shared_ptr<COneDriveClient>(new COneDriveClient()); });
}

COneDriveClient::COneDriveClient() : auth_(kOneDriveClientKeychainService, settings_.tokenURL, settings_.clientId) {
    // The application's id at the service is a setting of the build, never a literal here.
    if (const char* id = std::getenv("QUILLMERE_ONEDRIVE_APP_ID"); id && *id) {
        // Both places need the id: beginAuthorization reads it from settings_, while auth_ was
        // made above when clientId was still empty.
        settings_.clientId = id;
        auth_.setClientId(id);
    }
}

COneDriveClient::Settings COneDriveClient::settings() const { return CCloudClientSettings::read(mutex_, settings_); }

void COneDriveClient::setSettings(Settings settings) {
    // Copied first because the settings are moved in the call below, and the order in which
    // arguments are evaluated is not fixed.
    std::string tokenURL = settings.tokenURL;
    CCloudClientSettings::replace(mutex_, settings_, std::move(settings), auth_, std::move(tokenURL));
}

size_t COneDriveClient::pendingCount() {
    // Reading never makes the client: none means nothing was sent.
    const auto client = platform::InstanceOwner::installed<COneDriveClient>();
    return client ? client->pending_.load() : 0;
}

std::string COneDriveClient::itemURL(const std::string& itemId) const {
    // The id is escaped to stay one path segment: "a/b" ends the address as "/drive/items/a%2Fb".
    return settings().apiBase + "/drive/items/" + platform::TextUtils::percentEscapeUnreserved(itemId);
}

// Nothing for a successful response. Otherwise the message comes from the first cause that
// applies: the cancellation, then the error text of the exchange, then the body of the reply. A
// cancelled request thus reads "cancelled" even when it also carries an error text.
std::optional<COneDriveClient::Error> COneDriveClient::errorOf(const platform::HttpResponse& response) {
    if (response.ok()) return std::nullopt;
    Error error;
    error.status = response.status;
    error.canceled = response.canceled;
    error.linkLeadsOutside = response.bodyFileLeadsOutside;
    if (response.canceled) {
        error.message = "cancelled";
    } else if (!response.error.empty()) {
        error.message = response.error;
    } else {
        auto body = bodyOf(response);
        // A body of {"error":{"code":"itemNotFound"}} gives "itemNotFound"; without such a code a
        // 404 gives "HTTP 404".
        auto detail = body.is_object() && body.contains("error") ? CCloudApiResult::stringField(body["error"], "code") : std::nullopt;
        error.message = detail ? *detail : "HTTP " + std::to_string(response.status);
    }
    return error;
}

// Queues the work and starts a draining thread if none is running. The caller must have raised
// pending_ by one for this work, since the drain lowers it by one afterwards.
void COneDriveClient::onClientThread(std::function<void()> work) {
    {
        std::lock_guard lock(queueMutex_);
        queue_.push_back(std::move(work));
        // The drain already running will reach this work. A second one would let completions
        // overlap and lose their order.
        if (draining_) return;
        draining_ = true;
    }
    auto drain = [this] {
        for (;;) {
            std::function<void()> next;
            {
                std::lock_guard lock(queueMutex_);
                // The empty check and the clearing of draining_ share one lock. Otherwise work
                // added between them would see a drain still running, start none, and wait until
                // something else was queued.
                if (queue_.empty()) {
                    draining_ = false;
                    return;
                }
                next = std::move(queue_.front());
                queue_.pop_front();
            }
            // Runs without the lock, so a completion may itself send or post. What it queues is
            // run by this same loop.
            next();
            // Lowered only after the work has returned, so a completion still running counts as
            // pending.
            --pending_;
        }
    };
    // When no thread can be started the queue is drained here on the caller's thread; otherwise
    // draining_ would stay set and nothing queued would ever run.
    if (!platform::WorkerThread::detachNewThread("OneDrive client", drain)) drain();
}

void COneDriveClient::post(std::function<void()> work) {
    // Raised before queueing: the drain could finish the work first, and lowering an unsigned 0
    // would wrap to a huge count.
    ++pending_;
    onClientThread(std::move(work));
}

std::shared_ptr<platform::HttpCall> COneDriveClient::send(const char* name, platform::HttpRequest request,
                                                          std::function<void(const platform::HttpResponse&)> completion,
                                                          platform::HttpProgress progress) {
    ++pending_;
    return platform::HttpCall::start(
        name,
        [this, request = std::move(request), completion = std::move(completion)](platform::HttpCall& call) mutable {
            platform::HttpResponse response = auth_.performAuthorized(call, request);
            // Carries the call's own cancelled state to the response, where errorOf looks at it
            // before the error text.
            if (call.isCanceled()) response.canceled = true;
            // The completion is moved out of the worker's function, which is why that lambda is
            // mutable and may run only once.
            onClientThread([completion = std::move(completion), response] { completion(response); });
            // The reply on the main thread carries nothing: the completion has gone its own way.
            return platform::HttpResponse{};
        },
        std::move(progress), {});
}

std::shared_ptr<COneDriveClient::TransferTask> COneDriveClient::downloadContent(const std::string& itemId,
                                                                                DownloadCompletion done) {
    auto task = std::make_shared<TransferTask>();
    // tmp/ is made a real folder (what stands in its place set aside) first.
    auto tmp = platform::OwnedFolder::named("tmp");
    tmp->ready();
    // A new GUID for each download keeps two downloads of the same item from writing to one file.
    const std::string file = tmp->pathOf("onedrive-" + platform::TextUtils::newGUID());
    platform::HttpRequest request;
    request.url = itemURL(itemId) + "/content";
    request.downloadFile = file;
    // Held weakly so that reports do not keep the progress alive: once the task and its progress
    // are gone, later ones are ignored.
    std::weak_ptr<Progress> progress = task->progress_;
    task->call_ = send(
        "OneDrive download", std::move(request),
        [file, done = std::move(done)](const platform::HttpResponse& response) {
            auto error = errorOf(response);
            // Whatever part was written is removed, and done gets an empty path with the error.
            // After a success the file is left for the receiver.
            if (error) platform::ContainerRoot::removeItem(file);
            done(error ? std::string() : file, error);
        },
        [progress](uint64_t sent, uint64_t total) {
            if (auto p = progress.lock()) p->update(sent, total);
        });
    return task;
}

// Addresses the new file by its parent and name: folder "F1" and name "a#b.txt" give
// "/drive/items/F1:/a%23b.txt:/content". The returned task is never null, even when the file is
// refused before sending.
std::shared_ptr<COneDriveClient::TransferTask> COneDriveClient::uploadContentByPath(const std::string& folderId,
                                                                                    const std::string& name,
                                                                                    const std::string& localFile,
                                                                                    ItemCompletion done) {
    auto task = std::make_shared<TransferTask>();
    platform::HttpRequest request;
    request.method = "PUT";
    // The name is one path segment: "#", "?", "%", ":" and "/" travel escaped.
    request.url = itemURL(folderId) + ":/" + platform::TextUtils::percentEscapeUnreserved(name) + ":/content";
    request.headers.push_back("Content-Type: application/octet-stream");
    request.bodyFile = localFile;
    // Asks that the file be held to the container when it is opened. A refusal comes back as
    // bodyFileLeadsOutside, which errorOf passes on as linkLeadsOutside.
    request.bodyFileInContainer = true;
    std::weak_ptr<Progress> progress = task->progress_;
    // A path counts as a file when it is no folder and its size can be read, so an empty file is
    // still sent.
    const bool isFile = !platform::FileManager::isDirectory(localFile) &&
                        platform::FileManager::fileSize(localFile).has_value();
    if (!isFile) {
        // Only a file is sent; the request fails without an exchange.
        post([done = std::move(done)] {
            Error error;
            error.message = "the file to send could not be opened";
            done(std::nullopt, error);
        });
        return task;
    }
    task->call_ = send(
        "OneDrive upload", std::move(request),
        itemReply(std::move(done)),
        [progress](uint64_t sent, uint64_t total) {
            if (auto p = progress.lock()) p->update(sent, total);
        });
    return task;
}

void COneDriveClient::listChildren(const std::string& folderId, PageCompletion done) {
    listChildrenPage(itemURL(folderId) + "/children", std::move(done));
}

void COneDriveClient::listChildrenPage(const std::string& nextPage, PageCompletion done) {
    const std::string origin = platform::HttpClient::originOf(settings().apiBase);
    // The page address comes from a reply, and the request for it would carry the account's
    // authorization, so it must share the origin of apiBase. An empty origin is refused too, or
    // two addresses without one would compare equal.
    if (origin.empty() || platform::HttpClient::originOf(nextPage) != origin) {
        post([done = std::move(done)] {
            Error error;
            error.message = "a listing page on another host";
            done({}, std::nullopt, error);
        });
        return;
    }
    platform::HttpRequest request;
    request.url = nextPage;
    send("OneDrive listing", std::move(request), [done = std::move(done)](const platform::HttpResponse& response) {
        auto error = errorOf(response);
        std::vector<Item> items;
        std::optional<std::string> next;
        if (!error) {
            auto body = bodyOf(response);
            auto value = body.is_object() ? body.find("value") : body.end();
            if (!body.is_object() || value == body.end() || !value->is_array()) {
                error = Error{response.status, false, "the answer is not usable"};
            } else {
                for (const auto& entry : *value) {
                    // An entry without a usable id or name is left out and the rest of the page
                    // stands. An empty array is a valid page with no items.
                    if (auto item = Item::fromJSON(entry)) items.push_back(std::move(*item));
                }
                next = CCloudApiResult::stringField(body, "@odata.nextLink");
                // An empty link counts as none, so a caller that follows pages stops here.
                if (next && next->empty()) next.reset();
            }
        }
        done(items, next, error);
    });
}

void COneDriveClient::renameItem(const std::string& itemId, const std::string& newName, ItemCompletion done) {
    // The name travels in the JSON body and so is not percent-escaped as in an upload's address.
    // Unlike itemReply, a success without a usable item is passed on with neither item nor error.
    send("OneDrive rename", oneDriveClientJsonRequest("PATCH", itemURL(itemId), {{"name", newName}}),
         [done = std::move(done)](const platform::HttpResponse& response) {
             auto error = errorOf(response);
             std::optional<Item> item;
             if (!error) item = Item::fromJSON(bodyOf(response));
             done(item, error);
         });
}

void COneDriveClient::addFolder(const std::string& parentId, const std::string& name, ItemCompletion done) {
    // The empty "folder" object is what tells the service to make a folder.
    nlohmann::json body = {{"name", name}, {"folder", nlohmann::json::object()}};
    send("OneDrive new folder", oneDriveClientJsonRequest("POST", itemURL(parentId) + "/children", body), itemReply(std::move(done)));
}

void COneDriveClient::deleteItem(const std::string& itemId, ErrorCompletion done) {
    platform::HttpRequest request;
    request.method = "DELETE";
    request.url = itemURL(itemId);
    send("OneDrive delete", std::move(request),
         [done = std::move(done)](const platform::HttpResponse& response) { done(errorOf(response)); });
}

std::string COneDriveClient::beginAuthorization() {
    auto pkce = signIn_.begin();
    if (!pkce) return {};
    // One copy serves the whole address, so a setSettings meanwhile cannot mix old and new values
    // in it.
    const Settings current = settings();
    CAuthorizationCodeFlow::Fields fields = {{"client_id", current.clientId},
                                             {"response_type", "code"},
                                             {"redirect_uri", current.redirectURI},
                                             {"scope", current.scope}};
    fields.insert(fields.end(), pkce->begin(), pkce->end());
    return current.authorizeURL + "?" + platform::HttpClient::formBody(fields);
}

bool COneDriveClient::handleRedirectURL(const std::string& url, std::function<void(bool signedIn)> done) {
    // The redirect address is read from the settings again here, so it should stay unchanged from
    // beginAuthorization until the browser returns.
    return signIn_.finishWithRedirect(url, settings().redirectURI, auth_, "OneDrive sign-in", std::move(done));
}

// The tokens and the pending sign-in go at once, on the caller's thread; only done waits behind
// the completions already queued. Requests in flight are not cancelled.
void COneDriveClient::signOut(ErrorCompletion done) {
    auth_.clearTokens();
    signIn_.reset();
    post([done = std::move(done)] {
        if (done) done(std::nullopt);
    });
}
