/*
 * Answers folder, file, upload, download and sign-in requests from a map of items by id, with a
 * second list of ids that keeps the order of creation. The constructor registers the routes; those
 * for the API compare the bearer token first, then look up the item and act on the HTTP method.
 * Sign-in leads from the authorize page over its grant link to the token endpoint, whose tokens
 * the API routes then accept. One mutex guards the state that routes and test calls share.
 * Functions ending in Locked expect the caller to hold it, as a std::mutex cannot be locked twice
 * by one thread.
 */
#include "FakeBoxService.h"

#include <nlohmann/json.hpp>

#include <algorithm>

namespace quilltest {

namespace {

using json = nlohmann::json;

FakeHttpService::Response jsonReply(const json& value, int status = 200) {
    return FakeHttpService::jsonResponse(value.dump(), status);
}

// The code doubles as the message, so a test sees the same text in both fields.
FakeHttpService::Response boxError(int status, const std::string& code) {
    return jsonReply({{"type", "error"}, {"status", status}, {"code", code}, {"message", code}}, status);
}

std::string escapeQuery(const std::string& text) {
    static const char* digits = "0123456789ABCDEF";
    std::string out;
    // The unsigned type matters: a negative char would be invalid for isalnum() and would index
    // digits out of range. Each byte is escaped by itself, so '/' (47, or 2 * 16 + 15) becomes
    // %2F, and a two-byte UTF-8 letter becomes two escapes.
    for (unsigned char c : text) {
        if (std::isalnum(c) || c == '-' || c == '_' || c == '.' || c == '~') {
            out += static_cast<char>(c);
        } else {
            out += '%';
            out += digits[c >> 4];
            out += digits[c & 15];
        }
    }
    return out;
}

// "<id>" and the rest of a path under a prefix ("/2.0/files/12/content" -> 12, "/content").
std::pair<std::string, std::string> idAndRest(const std::string& path, const std::string& prefix) {
    // The path must be at least as long as the prefix, or substr() throws. Without a further slash
    // the rest is empty, which the routes take as a request for the item itself.
    const std::string tail = path.substr(prefix.size());
    const auto slash = tail.find('/');
    if (slash == std::string::npos) return {tail, {}};
    return {tail.substr(0, slash), tail.substr(slash)};
}

}  // namespace

FakeBoxService::FakeBoxService() {
    Item root;
    root.id = "0";
    root.type = "folder";
    root.name = "All Files";
    // The root goes into the map directly and not through addLocked(), so it keeps its fixed id,
    // has no parent and stays out of order_.
    items_["0"] = root;

    const auto unauthorized = [] { return boxError(401, "unauthorized"); };
    http_.route("/oauth2/token", [this](const Request& request) { return tokenRoute(request); });
    http_.route("/api/oauth2/authorize", [this](const Request& request) {
        // A parameter that was not sent reads as an empty string, so a request without
        // response_type is refused like one with a wrong value.
        auto get = [&request](const char* key) {
            auto found = request.params.find(key);
            return found == request.params.end() ? std::string() : found->second;
        };
        {
            // The lock covers the comparison with clientId_, which setClient() may change while
            // the server runs; the page below needs no shared state.
            std::lock_guard lock(mutex_);
            if (get("response_type") != "code" || get("client_id") != clientId_) {
                Response refused;
                refused.status = 400;
                refused.contentType = "text/html";
                refused.body = "<p>invalid_client</p>";
                return refused;
            }
        }
        // The links carry state and redirect_uri on to the grant and deny routes, so nothing about
        // a pending sign-in is stored here. Both are escaped because an '&' inside them would
        // start a new parameter.
        const std::string query = "?state=" + escapeQuery(get("state")) + "&redirect_uri=" + escapeQuery(get("redirect_uri"));
        Response page;
        page.contentType = "text/html; charset=utf-8";
        page.body = "<html><body><h1>Grant access to Box</h1>"
                    "<a href=\"/api/oauth2/authorize/grant" + query + "\">Grant access</a> "
                    "<a href=\"/api/oauth2/authorize/deny" + query + "\">Deny</a></body></html>";
        return page;
    });
    // Ends the sign-in by sending the browser back to the client with the state it sent and either
    // a code or an error.
    auto answer = [this](const Request& request, bool grant) {
        const std::string redirect = request.params.count("redirect_uri") ? request.params.at("redirect_uri") : "";
        const std::string state = request.params.count("state") ? request.params.at("state") : "";
        Response response;
        response.status = 302;
        std::string location = redirect + "?state=" + escapeQuery(state);
        if (grant) {
            std::lock_guard lock(mutex_);
            // There is room for one code: a second grant replaces the first, whose code is then
            // refused. The number comes from the counter that also numbers items, so a grant on a
            // fresh service gives box-code-1001 and the next item gets id 1002.
            authorizationCode_ = "box-code-" + std::to_string(++nextId_);
            location += "&code=" + authorizationCode_;
        } else {
            location += "&error=access_denied";
        }
        response.headers.emplace_back("Location", location);
        return response;
    };
    // The lambda is captured by copy, because the local variable is gone when the constructor
    // returns.
    http_.route("/api/oauth2/authorize/grant", [answer](const Request& request) { return answer(request, true); });
    http_.route("/api/oauth2/authorize/deny", [answer](const Request& request) { return answer(request, false); });

    http_.route("/2.0/folders", [this, unauthorized](const Request& request) {
        if (!authorized(request)) return unauthorized();
        if (request.method != "POST") return boxError(405, "method_not_allowed");
        Item made;
        made.type = "folder";
        std::lock_guard lock(mutex_);
        // createLocked() returns a reply only when it refuses; otherwise it has stored the item
        // and filled in made.id.
        if (auto refused = createLocked(request.body, made)) return *refused;
        const std::string id = made.id;
        return jsonReply(json::parse(infoLocked(items_[id])), 201);
    });
    http_.routePrefix("/2.0/folders/", [this, unauthorized](const Request& request) {
        if (!authorized(request)) return unauthorized();
        return folderRoute(request);
    });
    http_.routePrefix("/2.0/files/", [this, unauthorized](const Request& request) {
        if (!authorized(request)) return unauthorized();
        return fileRoute(request);
    });
    http_.routePrefix("/dl/", [this](const Request& request) {
        std::lock_guard lock(mutex_);
        // The id is what follows the four characters of "/dl/". The Authorization header is not
        // looked at here, so a client that drops it when following the redirect still gets the
        // content.
        auto found = items_.find(request.path.substr(4));
        if (found == items_.end() || found->second.type != "file") return boxError(404, "not_found");
        Response response;
        response.contentType = "application/octet-stream";
        response.body = found->second.content;
        response.chunked = chunkedDownloads_;
        return response;
    });
    http_.route("/api/2.0/files/content", [this, unauthorized](const Request& request) {
        if (!authorized(request)) return unauthorized();
        // An upload is a multipart form: "attributes" holds JSON of the same shape as the body
        // that makes a folder, which is why createLocked() serves both, and "file" holds the
        // bytes.
        auto attributes = request.parts.find("attributes");
        auto file = request.parts.find("file");
        if (attributes == request.parts.end() || file == request.parts.end()) return boxError(400, "bad_request");
        Item made;
        made.type = "file";
        // Content and type must be set before createLocked(), which stores a copy of made; later
        // changes to made would not reach the map.
        made.content = file->second.content;
        made.uploadedType = file->second.contentType;
        std::lock_guard lock(mutex_);
        if (auto refused = createLocked(attributes->second.content, made)) return *refused;
        const std::string id = made.id;
        // The reply wraps the new file in a list of one entry, unlike the folder route, which
        // returns the bare item.
        return jsonReply({{"total_count", 1}, {"entries", json::array({json::parse(infoLocked(items_[id]))})}}, 201);
    });
}

// Takes the mutex itself and releases it on return, so it must be called before a route takes its
// own lock; with the mutex held it would deadlock.
bool FakeBoxService::authorized(const Request& request) const {
    std::lock_guard lock(mutex_);
    return request.header("authorization") == "Bearer " + accessToken_;
}

// Gives the item the next id and enters it in both containers, which listings need. It works on
// its own copy, so a caller that needs the id has to use the return value. Neither parent nor name
// is checked here.
std::string FakeBoxService::addLocked(Item item) {
    item.id = std::to_string(++nextId_);
    order_.push_back(item.id);
    items_[item.id] = item;
    return item.id;
}

// Returns text, which the callers parse again to place it in a reply. Files alone have a size. The
// creation time is the same for all items, and a rename leaves modified_at as it was.
std::string FakeBoxService::infoLocked(const Item& item) const {
    json info = {{"type", item.type}, {"id", item.id}, {"name", item.name}};
    if (item.type == "file") info["size"] = item.content.size();
    info["created_at"] = "2020-01-02T03:04:05-08:00";
    info["modified_at"] = item.modifiedAt;
    return info.dump();
}

// Compares names exactly and regardless of type, so a file blocks a folder of the same name beside
// it, while names that differ in case can coexist. `except` leaves out the item being renamed, so
// giving it its present name again is no conflict.
bool FakeBoxService::nameTakenLocked(const std::string& parent, const std::string& name, const std::string& except) const {
    return std::any_of(items_.begin(), items_.end(), [&](const auto& entry) {
        return entry.second.parent == parent && entry.second.name == name && entry.first != except &&
               entry.first != "0";
    });
}

std::optional<FakeBoxService::Response> FakeBoxService::createLocked(const std::string& attributes, Item& made) {
    // With exceptions switched off, broken JSON yields a discarded value, which is not an object
    // and so ends in the 400 reply.
    auto body = json::parse(attributes, nullptr, false);
    if (!body.is_object() || !body.contains("name") || !body["name"].is_string()) return boxError(400, "bad_request");
    const std::string parent = body.value("parent", json::object()).value("id", "");
    // The checks run from malformed body (400) over missing parent (404) to taken name (409). made
    // is not touched until all have passed.
    auto found = items_.find(parent);
    if (found == items_.end() || found->second.type != "folder") return boxError(404, "not_found");
    if (nameTakenLocked(parent, body["name"], "")) return boxError(409, "item_name_in_use");
    made.name = body["name"];
    made.parent = parent;
    made.id = addLocked(made);
    return std::nullopt;
}

// Changes the stored item in place, so `item` must refer to the entry in items_. Children point to
// their parent by id and need no update. Only the name is read from the body; other fields have no
// effect.
FakeBoxService::Response FakeBoxService::renameLocked(Item& item, const std::string& requestBody) {
    auto body = json::parse(requestBody, nullptr, false);
    if (!body.is_object() || !body.contains("name") || !body["name"].is_string()) return boxError(400, "bad_request");
    if (nameTakenLocked(item.parent, body["name"], item.id)) return boxError(409, "item_name_in_use");
    item.name = body["name"];
    return jsonReply(json::parse(infoLocked(item)));
}

FakeBoxService::Response FakeBoxService::folderRoute(const Request& request) {
    const auto [id, rest] = idAndRest(request.path, "/2.0/folders/");
    std::lock_guard lock(mutex_);
    auto found = items_.find(id);
    if (found == items_.end() || found->second.type != "folder") return boxError(404, "not_found");
    if (rest == "/items" && request.method == "GET") {
        // Pointers into the map stay valid here, since std::map does not move its entries and the
        // lock keeps others from erasing them.
        std::vector<const Item*> kids;
        for (const auto& childId : order_) {
            const Item& child = items_[childId];
            if (child.parent == id) kids.push_back(&child);
        }
        // The page size is the smaller of the client's limit and maxPageSize_, but at least 1,
        // since a limit of 0 would return the same marker for ever.
        size_t limit = maxPageSize_;
        if (request.params.count("limit")) limit = std::min<size_t>(limit, std::stoul(request.params.at("limit")));
        limit = std::max<size_t>(limit, 1);
        // The marker is a position in the list of children. With five children and a limit of 2,
        // the pages start at 0, 2 and 4; the last has one entry and no next_marker, because 4 + 2
        // is not below 5, and that ends the client's loop.
        const size_t from = request.params.count("marker") ? std::stoul(request.params.at("marker")) : 0;
        json entries = json::array();
        for (size_t i = from; i < kids.size() && i < from + limit; ++i) {
            entries.push_back({{"type", kids[i]->type}, {"id", kids[i]->id}, {"name", kids[i]->name}});
        }
        json page = {{"entries", entries}, {"limit", limit}};
        if (from + limit < kids.size()) page["next_marker"] = std::to_string(from + limit);
        return jsonReply(page);
    }
    if (!rest.empty()) return boxError(404, "not_found");
    if (request.method == "GET") return jsonReply(json::parse(infoLocked(found->second)));
    if (request.method == "PUT") return renameLocked(found->second, request.body);
    if (request.method == "DELETE") {
        if (id == "0") return boxError(403, "access_denied_insufficient_permissions");
        const bool hasChildren = std::any_of(items_.begin(), items_.end(),
                                             [&id](const auto& entry) { return entry.second.parent == id; });
        // A folder with children goes only when the request says recursive=true; an empty one
        // needs no parameter.
        if (hasChildren && (!request.params.count("recursive") || request.params.at("recursive") != "true")) {
            return boxError(400, "folder_not_empty");
        }
        // The folder and everything below it.
        std::vector<std::string> gone{id};
        // The list grows while it is walked, so the loop goes by index; iterators would break when
        // the vector reallocates. If 1001 holds 1002 and that holds 1003, the list becomes 1001,
        // 1002, 1003. Erasing waits until the walk is over, as the inner loop is still iterating
        // over the map.
        for (size_t i = 0; i < gone.size(); ++i) {
            for (const auto& [childId, child] : items_) {
                if (child.parent == gone[i]) gone.push_back(childId);
            }
        }
        for (const auto& goneId : gone) items_.erase(goneId);
        Response none;
        none.status = 204;
        return none;
    }
    return boxError(405, "method_not_allowed");
}

FakeBoxService::Response FakeBoxService::fileRoute(const Request& request) {
    const auto [id, rest] = idAndRest(request.path, "/2.0/files/");
    std::lock_guard lock(mutex_);
    auto found = items_.find(id);
    if (found == items_.end() || found->second.type != "file") return boxError(404, "not_found");
    // Content is not sent from here: the client gets an absolute link to the "/dl/" route. This
    // test has to precede the one below, which refuses any other sub-path.
    if (rest == "/content" && request.method == "GET") {
        Response redirect;
        redirect.status = 302;
        redirect.headers.emplace_back("Location", http_.baseURL() + "/dl/" + id);
        return redirect;
    }
    if (!rest.empty()) return boxError(404, "not_found");
    if (request.method == "GET") return jsonReply(json::parse(infoLocked(found->second)));
    if (request.method == "PUT") return renameLocked(found->second, request.body);
    if (request.method == "DELETE") {
        items_.erase(found);
        Response none;
        none.status = 204;
        return none;
    }
    return boxError(405, "method_not_allowed");
}

// Replaces both tokens at once, so the previous pair stops working with this reply. The counter
// starts at 1 for the initial pair, so the first exchange gives box-access-2 and box-refresh-2.
// Refused requests do not reach this point and are not counted in tokenExchanges_.
FakeBoxService::Response FakeBoxService::issueTokensLocked() {
    ++tokenExchanges_;
    accessToken_ = "box-access-" + std::to_string(++tokensIssued_);
    refreshToken_ = "box-refresh-" + std::to_string(tokensIssued_);
    return jsonReply({{"access_token", accessToken_},
                      {"refresh_token", refreshToken_},
                      {"expires_in", 3600},
                      {"token_type", "bearer"}});
}

FakeBoxService::Response FakeBoxService::tokenRoute(const Request& request) {
    auto form = FakeHttpService::formFields(request.body);
    std::lock_guard lock(mutex_);
    // The client is checked before the grant, so wrong credentials do not use up a code or a
    // refresh token.
    if (form["client_id"] != clientId_ || form["client_secret"] != clientSecret_) {
        return jsonReply({{"error", "invalid_client"}}, 400);
    }
    // The test for an empty code matters: a missing form field reads as empty and would otherwise
    // match once the code has been used and cleared.
    if (form["grant_type"] == "authorization_code" && !authorizationCode_.empty() &&
        form["code"] == authorizationCode_) {
        authorizationCode_.clear();
        return issueTokensLocked();
    }
    if (form["grant_type"] == "refresh_token" && form["refresh_token"] == refreshToken_) return issueTokensLocked();
    return jsonReply({{"error", "invalid_grant"}}, 400);
}

// Lets a test place an item directly, past the checks of createLocked(): an unknown parent or a
// duplicate name is accepted.
std::string FakeBoxService::add(const std::string& type, const std::string& parent, const std::string& name,
                                const std::string& content) {
    std::lock_guard lock(mutex_);
    Item item;
    item.type = type;
    item.name = name;
    item.parent = parent;
    item.content = content;
    return addLocked(item);
}

std::string FakeBoxService::addFolder(const std::string& parent, const std::string& name) {
    return add("folder", parent, name, {});
}

std::string FakeBoxService::addFile(const std::string& parent, const std::string& name, const std::string& content) {
    return add("file", parent, name, content);
}

std::string FakeBoxService::addWebLink(const std::string& parent, const std::string& name) {
    return add("web_link", parent, name, {});
}

// Returns a copy, which stays valid after the lock is released and does not follow later changes.
std::optional<FakeBoxService::Item> FakeBoxService::item(const std::string& id) const {
    std::lock_guard lock(mutex_);
    auto found = items_.find(id);
    if (found == items_.end()) return std::nullopt;
    return found->second;
}

std::vector<FakeBoxService::Item> FakeBoxService::children(const std::string& parent) const {
    std::lock_guard lock(mutex_);
    std::vector<Item> out;
    for (const auto& id : order_) {
        // order_ keeps the ids of deleted items, so a lookup may find nothing and the id is passed
        // over.
        auto found = items_.find(id);
        if (found != items_.end() && found->second.parent == parent) out.push_back(found->second);
    }
    return out;
}

void FakeBoxService::setChunkedDownloads(bool chunked) {
    std::lock_guard lock(mutex_);
    chunkedDownloads_ = chunked;
}

void FakeBoxService::setMaxPageSize(size_t size) {
    std::lock_guard lock(mutex_);
    // Kept at 1 or more, so that each page moves a listing forward.
    maxPageSize_ = std::max<size_t>(size, 1);
}

// Tokens already issued stay valid; the new pair counts from the next sign-in or token request.
void FakeBoxService::setClient(std::string clientId, std::string clientSecret) {
    std::lock_guard lock(mutex_);
    clientId_ = std::move(clientId);
    clientSecret_ = std::move(clientSecret);
}

std::string FakeBoxService::accessToken() const {
    std::lock_guard lock(mutex_);
    return accessToken_;
}

std::string FakeBoxService::refreshToken() const {
    std::lock_guard lock(mutex_);
    return refreshToken_;
}

// Swaps in a value that no reply has handed out, so the client's token is answered with 401. The
// refresh token is left alone, which lets the client obtain a new pair. The shared counter moves
// on too: on a fresh service the expired token takes number 2 and the next exchange issues
// box-access-3.
void FakeBoxService::expireAccessToken() {
    std::lock_guard lock(mutex_);
    accessToken_ = "box-access-expired-" + std::to_string(++tokensIssued_);
}

int FakeBoxService::tokenExchanges() const {
    std::lock_guard lock(mutex_);
    return tokenExchanges_;
}

}  // namespace quilltest
