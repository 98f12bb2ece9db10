/*
 * Serves a small in-memory drive over HTTP: items sit in one flat map by id, and the tree exists
 * only through each item's parentId. The constructor registers the routes; item requests pass the
 * token check in handleItems, which then reads or changes the map itself or through listChildren
 * and addLocked. A content request is only redirected, and the download route sends the bytes.
 * Tests fill and inspect the same map from their own thread, so mutex_ guards the items, tokens
 * and settings. It is not recursive: helpers either take it or expect it held.
 */
#include "FakeOneDriveService.h"

#include "FakeOAuthTokens.h"

#include <nlohmann/json.hpp>

namespace quilltest {

namespace {

using json = nlohmann::json;

// Ends in a slash, so what follows the prefix in a target starts directly with the item id.
const std::string kItemsPrefix = std::string(FakeOneDriveService::kApiPath) + "/drive/items/";

FakeHttpService::Response answer(const json& value, int status = 200) {
    return FakeHttpService::jsonResponse(value.dump(), status);
}

FakeHttpService::Response fakeOneDriveServiceFailure(int status, const std::string& code) {
    return answer({{"error", {{"code", code}, {"message", code}}}}, status);
}

}  // namespace

FakeOneDriveService::FakeOneDriveService() {
    Item root;
    // The root is an ordinary map entry with a fixed id and no parent; top-level items name "root"
    // as their parentId.
    root.id = "root";
    root.name = "root";
    root.folder = true;
    items_["root"] = root;
    http_.route("/token", [this](const Request& request) {
        auto form = FakeHttpService::formFields(request.body);
        std::lock_guard lock(mutex_);
        const bool refresh = form["grant_type"] == "refresh_token" && form["refresh_token"] == refreshToken_;
        // A code trade needs some verifier and some client_id, but their values are not compared
        // with anything.
        const bool code = form["grant_type"] == "authorization_code" && form["code"] == kAuthorizationCode &&
                          !form["code_verifier"].empty() && !form["client_id"].empty();
        if (!refresh && !code) return answer({{"error", "invalid_grant"}}, 400);
        accessToken_ = "od-access-" + std::to_string(++tokensIssued_);
        json tokens = {{"access_token", accessToken_}, {"token_type", "Bearer"}, {"expires_in", 3600}};
        if (code) tokens["refresh_token"] = refreshToken_;
        // Set by refreshes too: one that carries no verifier leaves this empty. A rejected request
        // has returned above and does not touch it.
        lastCodeVerifier_ = form["code_verifier"];
        return answer(tokens);
    });
    FakeOAuthTokens::serveAuthorizationPage(http_, kAuthorizePath, [] { return std::string(kAuthorizationCode); });
    // No lock is taken here, since handleItems takes it itself and a second lock on the same
    // thread would hang.
    http_.routePrefix(kItemsPrefix, [this](const Request& request) { return handleItems(request); });
    http_.routePrefix("/download/", [this](const Request& request) {
        std::lock_guard lock(mutex_);
        // Downloads need no token. One that arrives is only counted, before the lookup, so a
        // request that ends in 404 counts as well.
        if (!request.header("authorization").empty()) ++downloadsWithToken_;
        auto found = items_.find(request.path.substr(std::string("/download/").size()));
        if (found == items_.end() || found->second.folder) return fakeOneDriveServiceFailure(404, "itemNotFound");
        Response response;
        response.contentType = "application/octet-stream";
        response.body = found->second.content;
        return response;
    });
}

std::string FakeOneDriveService::itemPath(const std::string& id) { return kItemsPrefix + id; }

// The caller must hold mutex_. An item without an id gets the next one, "ITEM!1" first; an item
// with an id replaces whatever is stored under it, which is how an upload overwrites a file.
std::string FakeOneDriveService::addLocked(Item item) {
    if (item.id.empty()) item.id = "ITEM!" + std::to_string(nextId_++);
    // Copied before the move below, which may leave item.id empty.
    const std::string id = item.id;
    items_[id] = std::move(item);
    return id;
}

// The parent is not checked: a file under an unknown id is stored and can be found with item() or
// child(), but listing that parent answers 404.
std::string FakeOneDriveService::addFile(const std::string& parentId, const std::string& name,
                                         const std::string& content) {
    std::lock_guard lock(mutex_);
    Item item;
    item.name = name;
    item.parentId = parentId;
    item.content = content;
    return addLocked(item);
}

std::string FakeOneDriveService::addFolder(const std::string& parentId, const std::string& name) {
    std::lock_guard lock(mutex_);
    Item item;
    item.name = name;
    item.parentId = parentId;
    item.folder = true;
    return addLocked(item);
}

// Answers a copy, so the result stays valid when a request later changes or erases the item.
std::optional<FakeOneDriveService::Item> FakeOneDriveService::item(const std::string& id) const {
    std::lock_guard lock(mutex_);
    auto found = items_.find(id);
    if (found == items_.end()) return std::nullopt;
    return found->second;
}

std::optional<FakeOneDriveService::Item> FakeOneDriveService::child(const std::string& parentId,
                                                                    const std::string& name) const {
    std::lock_guard lock(mutex_);
    // Names added by a test may repeat; the first match in id order wins. Ids sort as text, so
    // "ITEM!10" comes before "ITEM!2".
    for (const auto& [id, entry] : items_) {
        if (entry.parentId == parentId && entry.name == name) return entry;
    }
    return std::nullopt;
}

void FakeOneDriveService::setPageSize(size_t size) {
    std::lock_guard lock(mutex_);
    // At least 1, because with 0 a page would be empty and its next link would point at the same
    // offset again, without end.
    pageSize_ = std::max<size_t>(size, 1);
}

void FakeOneDriveService::setNextLinkBase(std::string base) {
    std::lock_guard lock(mutex_);
    nextLinkBase_ = std::move(base);
}

std::string FakeOneDriveService::accessToken() const {
    std::lock_guard lock(mutex_);
    return accessToken_;
}

std::string FakeOneDriveService::lastCodeVerifier() const {
    std::lock_guard lock(mutex_);
    return lastCodeVerifier_;
}

size_t FakeOneDriveService::downloadsWithToken() const {
    std::lock_guard lock(mutex_);
    return downloadsWithToken_;
}

// Takes mutex_ itself, so it must be called before the caller locks.
bool FakeOneDriveService::authorized(const Request& request) const {
    std::lock_guard lock(mutex_);
    return request.header("authorization") == "Bearer " + accessToken_;
}

// The caller must hold mutex_, which also keeps the collected pointers into items_ valid. Pages
// are cut from the children in id order: with 5 children and a page size of 2, offsets 0 and 2
// give two items and a link, and offset 4 gives the last one without a link. An offset past the
// end gives an empty list.
FakeHttpService::Response FakeOneDriveService::listChildren(const std::string& folderId, size_t offset) const {
    auto folder = items_.find(folderId);
    if (folder == items_.end() || !folder->second.folder) return fakeOneDriveServiceFailure(404, "itemNotFound");
    std::vector<const Item*> children;
    for (const auto& [id, entry] : items_) {
        if (entry.parentId == folderId && id != "root") children.push_back(&entry);
    }
    json value = json::array();
    for (size_t i = offset; i < children.size() && i < offset + pageSize_; ++i) {
        const Item& entry = *children[i];
        json item = {{"id", entry.id}, {"name", entry.name}, {"lastModifiedDateTime", entry.lastModified}};
        if (entry.folder) {
            item["folder"] = {{"childCount", 0}};
            item["size"] = 0;
        } else {
            item["file"] = json::object();
            item["size"] = entry.content.size();
        }
        value.push_back(item);
    }
    json body = {{"value", value}};
    const size_t next = offset + pageSize_;
    if (next < children.size()) {
        const std::string base = nextLinkBase_.empty() ? http_.baseURL() : nextLinkBase_;
        // The token is simply the offset of the next page, which handleItems reads back from
        // $skiptoken.
        body["@odata.nextLink"] = base + kItemsPrefix + folderId + "/children?$skiptoken=" + std::to_string(next);
    }
    return answer(body);
}

FakeHttpService::Response FakeOneDriveService::handleItems(const Request& request) {
    if (!authorized(request)) return fakeOneDriveServiceFailure(401, "InvalidAuthenticationToken");
    // Work on the target as sent, so escaped names are seen as the client escaped them.
    std::string target = request.target.substr(0, request.target.find('?'));
    // Routing goes by the decoded path, but this compares the raw target, so a prefix that was
    // itself sent with escapes is refused.
    if (target.compare(0, kItemsPrefix.size(), kItemsPrefix) != 0) return fakeOneDriveServiceFailure(400, "invalidRequest");
    const std::string rest = target.substr(kItemsPrefix.size());
    // Held to the end of the request, so a name check and the insert after it cannot be split by
    // another request.
    std::lock_guard lock(mutex_);

    // Upload by path: <folder id>:/<name>:/content
    if (auto colon = rest.find(":/"); colon != std::string::npos) {
        const std::string folderId = FakeHttpService::percentDecode(rest.substr(0, colon));
        const std::string tail = rest.substr(colon + 2);
        const std::string suffix = ":/content";
        // The size test refuses an empty name and keeps the subtraction from wrapping. For
        // "root:/a%20b.txt:/content" the tail is "a%20b.txt:/content" and the name becomes "a
        // b.txt".
        if (request.method != "PUT" || tail.size() <= suffix.size() ||
            tail.compare(tail.size() - suffix.size(), suffix.size(), suffix) != 0) {
            return fakeOneDriveServiceFailure(400, "invalidRequest");
        }
        const std::string rawName = tail.substr(0, tail.size() - suffix.size());
        // Checked before decoding, so that a name may hold these characters if the client escaped
        // them: "a%23b" passes and is stored as "a#b", while a raw "a#b" is refused.
        if (rawName.find_first_of(":/?#") != std::string::npos) return fakeOneDriveServiceFailure(400, "invalidRequest");
        const std::string name = FakeHttpService::percentDecode(rawName);
        auto folder = items_.find(folderId);
        if (folder == items_.end() || !folder->second.folder) return fakeOneDriveServiceFailure(404, "itemNotFound");
        std::string id;
        for (auto& [existingId, entry] : items_) {
            if (entry.parentId == folderId && entry.name == name) id = existingId;
        }
        // An existing file keeps its id and gets the new content; with no match the id is empty
        // and addLocked assigns one.
        Item made;
        made.id = id;
        made.name = name;
        made.parentId = folderId;
        made.content = request.body;
        id = addLocked(made);
        // addLocked took a copy, so made.id still tells whether the item was new (201) or replaced
        // (200).
        return answer({{"id", id}, {"name", name}, {"size", request.body.size()}, {"file", json::object()}},
                      made.id.empty() ? 201 : 200);
    }

    const auto slash = rest.find('/');
    // Without a slash the whole rest is the id and the action is empty, which means the item
    // itself.
    const std::string id = FakeHttpService::percentDecode(rest.substr(0, slash));
    const std::string action = slash == std::string::npos ? std::string() : rest.substr(slash + 1);
    auto found = items_.find(id);
    if (found == items_.end()) return fakeOneDriveServiceFailure(404, "itemNotFound");
    if (action == "children" && request.method == "GET") {
        auto skip = request.params.find("$skiptoken");
        return listChildren(id, skip == request.params.end() ? 0 : std::stoul(skip->second));
    }
    if (action == "children" && request.method == "POST") {
        // With exceptions off, malformed JSON gives a discarded value that is not an object, so it
        // ends in the 400 below.
        auto body = json::parse(request.body, nullptr, false);
        if (!body.is_object() || !body.contains("name") || !body["name"].is_string() || !body.contains("folder")) {
            return fakeOneDriveServiceFailure(400, "invalidRequest");
        }
        const std::string name = body["name"].get<std::string>();
        // Unlike an upload, creating a folder does not replace an item of the same name.
        for (const auto& [existingId, entry] : items_) {
            if (entry.parentId == id && entry.name == name) return fakeOneDriveServiceFailure(409, "nameAlreadyExists");
        }
        Item made;
        made.name = name;
        made.parentId = id;
        made.folder = true;
        const std::string madeId = addLocked(made);
        return answer({{"id", madeId}, {"name", name}, {"folder", {{"childCount", 0}}}}, 201);
    }
    if (action == "content" && request.method == "GET") {
        Response redirect;
        redirect.status = 302;
        redirect.headers.emplace_back("Location", "https://localhost:" + std::to_string(http_.port()) + "/download/" + id);
        return redirect;
    }
    if (action.empty() && request.method == "PATCH") {
        auto body = json::parse(request.body, nullptr, false);
        if (!body.is_object() || !body.contains("name") || !body["name"].is_string()) return fakeOneDriveServiceFailure(400, "invalidRequest");
        // The id stays, so the children's parentId links still hold after a rename.
        found->second.name = body["name"].get<std::string>();
        return answer({{"id", id}, {"name", found->second.name}});
    }
    if (action.empty() && request.method == "DELETE") {
        if (id == "root") return fakeOneDriveServiceFailure(403, "accessDenied");
        // The comparison uses id, a copy of its own, so it goes on working once the item itself is
        // erased; erase hands back the next position.
        for (auto it = items_.begin(); it != items_.end();) {
            it = (it->first == id || it->second.parentId == id) ? items_.erase(it) : std::next(it);
        }
        Response gone;
        gone.status = 204;
        return gone;
    }
    return fakeOneDriveServiceFailure(400, "invalidRequest");
}

}  // namespace quilltest
