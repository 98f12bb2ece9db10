/*
 * Answers Drive requests from an in-memory map of entries keyed by generated ids. The constructor
 * registers the routes and wraps the Drive handlers, so a request without the right token gets 401
 * before a handler runs. Handlers look up or change files_ under mutex_, and the test's own calls,
 * such as adding or trashing an entry, go through the same map and lock. A resumable upload waits
 * in sessions_ between its POST and its PUT. Methods ending in Locked expect the caller to hold
 * mutex_ already.
 */
#include "FakeGoogleDriveService.h"

#include <nlohmann/json.hpp>

#include <algorithm>

namespace quilltest {

namespace {

using json = nlohmann::json;

constexpr const char* kFolderType = "application/vnd.google-apps.folder";
// Routed twice: the exact path goes to list() and create(), and the path with a slash after it is
// the prefix for item().
constexpr const char* kFilesPath = "/drive/v3/files";
constexpr const char* kUploadPath = "/upload/drive/v3/files";

FakeHttpService::Response fakeGoogleDriveServiceAnswer(const json& value, int status = 200) {
    return FakeHttpService::jsonResponse(value.dump(), status);
}

// The status goes out twice, as the HTTP status and as "code" in the body: failure(404, "Not
// found") carries {"error": {"code": 404, "message": "Not found"}}.
FakeHttpService::Response failure(int status, const std::string& message) {
    return fakeGoogleDriveServiceAnswer({{"error", {{"code", status}, {"message", message}}}}, status);
}

// An absent parameter and an empty one both give "", so callers can't tell them apart.
std::string queryOf(const FakeHttpService::Request& request, const std::string& name) {
    auto found = request.params.find(name);
    return found == request.params.end() ? std::string() : found->second;
}

// Searching backwards from position 0 can match only at the start, so this is a prefix test.
// Folders pass it too, since their type has the same prefix.
bool isGoogleType(const std::string& mimeType) { return mimeType.rfind("application/vnd.google-apps", 0) == 0; }

// What the service exports each document kind as.
const std::map<std::string, std::vector<std::string>>& exportTypes() {
    // Built on the first call and kept, so the iterators item() compares come from the same map.
    // Folders have no row here, which makes exporting one fail with 400.
    static const std::map<std::string, std::vector<std::string>> types = {
        {"application/vnd.google-apps.document",
         {"text/html", "text/plain", "application/rtf", "application/vnd.oasis.opendocument.text", "application/pdf",
          "application/vnd.openxmlformats-officedocument.wordprocessingml.document"}},
        {"application/vnd.google-apps.spreadsheet",
         {"application/vnd.openxmlformats-officedocument.spreadsheetml.sheet",
          "application/x-vnd.oasis.opendocument.spreadsheet", "application/pdf", "text/csv"}},
        {"application/vnd.google-apps.drawing", {"image/jpeg", "image/png", "image/svg+xml", "application/pdf"}},
        {"application/vnd.google-apps.presentation",
         {"application/vnd.openxmlformats-officedocument.presentationml.presentation", "application/pdf",
          "text/plain"}},
        {"application/vnd.google-apps.script", {"application/vnd.google-apps.script+json"}},
    };
    return types;
}

// The folder id of a "'<id>' in parents" query, its escapes undone.
std::optional<std::string> parentOfQuery(const std::string& query) {
    // The tail includes the closing quote. The extra 1 in the size check stops that quote from
    // also serving as the opening one: "' in parents" is refused, while "'' in parents" gives an
    // empty id.
    const std::string tail = "' in parents";
    if (query.size() < tail.size() + 1 || query[0] != '\'' ||
        query.compare(query.size() - tail.size(), tail.size(), tail) != 0) {
        return std::nullopt;
    }
    // Drops the opening quote and the tail: "'abc' in parents" has 16 characters, the tail 12,
    // which leaves the 3 of "abc".
    const std::string literal = query.substr(1, query.size() - tail.size() - 1);
    std::string id;
    for (size_t i = 0; i < literal.size(); ++i) {
        // A backslash keeps the character after it, whatever it is, so a\'b becomes a'b. A
        // backslash at the very end has nothing to escape and is kept by the last branch.
        if (literal[i] == '\\' && i + 1 < literal.size()) {
            id.push_back(literal[++i]);
        } else if (literal[i] == '\'') {
            return std::nullopt;  // an unescaped quote ends the literal early
        } else {
            id.push_back(literal[i]);
        }
    }
    return id;
}

}  // namespace

// item() builds export bodies with this same function, so a test can compute what it should
// receive: exportOf("Plan", "text/plain") is "Plan as text/plain".
std::string FakeGoogleDriveService::exportOf(const std::string& name, const std::string& mimeType) {
    return name + " as " + mimeType;
}

// Needs mutex_ held. Overwrites any id the entry came with. The counter is shared with upload
// sessions, so file numbers may skip: a first upload opens "session-1" and its file becomes
// "id-2".
std::string FakeGoogleDriveService::addLocked(Entry entry) {
    entry.id = "id-" + std::to_string(nextId_++);
    const std::string id = entry.id;
    files_[id] = std::move(entry);
    return id;
}

std::string FakeGoogleDriveService::addFile(const std::string& parent, const std::string& name,
                                            const std::string& content, const std::string& mimeType,
                                            const std::optional<std::string>& fileExtension) {
    Entry entry;
    entry.name = name;
    entry.parent = parent;
    entry.content = content;
    entry.mimeType = mimeType;
    entry.fileExtension = fileExtension;
    const auto dot = name.find_last_of('.');
    // A given extension wins, even an empty one. Otherwise the part after the last dot counts:
    // "a.tar.gz" gives "gz". A dot in first place doesn't count, so ".profile" has no extension.
    if (!fileExtension && dot != std::string::npos && dot > 0) entry.fileExtension = name.substr(dot + 1);
    std::lock_guard lock(mutex_);
    return addLocked(std::move(entry));
}

std::string FakeGoogleDriveService::addFolder(const std::string& parent, const std::string& name) {
    return addDocument(parent, name, kFolderType);
}

// Neither the parent nor the type is checked, and content and extension stay unset.
std::string FakeGoogleDriveService::addDocument(const std::string& parent, const std::string& name,
                                                const std::string& mimeType) {
    Entry entry;
    entry.name = name;
    entry.parent = parent;
    entry.mimeType = mimeType;
    std::lock_guard lock(mutex_);
    return addLocked(std::move(entry));
}

// Only sets the flag: the entry stays in the map and its resource reports "trashed" as true. An
// unknown id is ignored.
void FakeGoogleDriveService::trash(const std::string& id) {
    std::lock_guard lock(mutex_);
    auto found = files_.find(id);
    if (found != files_.end()) found->second.trashed = true;
}

std::optional<FakeGoogleDriveService::Entry> FakeGoogleDriveService::entry(const std::string& id) const {
    std::lock_guard lock(mutex_);
    auto found = files_.find(id);
    if (found == files_.end()) return std::nullopt;
    return found->second;
}

// Gives copies of the direct children only, in the string order of their ids, where "id-10" comes
// before "id-2".
std::vector<FakeGoogleDriveService::Entry> FakeGoogleDriveService::children(const std::string& parent) const {
    std::lock_guard lock(mutex_);
    std::vector<Entry> out;
    for (const auto& [id, entry] : files_) {
        if (entry.parent == parent) out.push_back(entry);
    }
    return out;
}

void FakeGoogleDriveService::setChunkedContent(bool chunked) {
    std::lock_guard lock(mutex_);
    chunked_ = chunked;
}

void FakeGoogleDriveService::setPageSize(size_t size) {
    std::lock_guard lock(mutex_);
    // At least 1, because with a size of 0 list() would return empty pages whose next token points
    // at the same offset, and a client would never finish.
    pageSize_ = std::max<size_t>(size, 1);
}

// Returns JSON text, which callers parse again to embed or answer it. Reads the entry by
// reference, so mutex_ must be held while it belongs to files_.
std::string FakeGoogleDriveService::resourceLocked(const Entry& entry) const {
    json value = {{"kind", "drive#file"},
                  {"id", entry.id},
                  {"name", entry.name},
                  {"mimeType", entry.mimeType},
                  {"parents", json::array({entry.parent})},
                  {"trashed", entry.trashed},
                  {"createdTime", entry.createdTime},
                  {"modifiedTime", entry.modifiedTime}};
    if (!isGoogleType(entry.mimeType)) {
        // The size is sent as a decimal string, not as a number. Google types report neither size
        // nor extension.
        value["size"] = std::to_string(entry.content.size());
        if (entry.fileExtension) value["fileExtension"] = *entry.fileExtension;
    }
    return value.dump();
}

// A page token holds the offset of the next entry. With 5 children and a page size of 2, the pages
// start at 0, 2 and 4 with the tokens "page-2" and "page-4"; the last has none, since 4 + 2 is not
// below 5.
FakeHttpService::Response FakeGoogleDriveService::list(const Request& request) {
    auto parent = parentOfQuery(queryOf(request, "q"));
    if (!parent) return failure(400, "Invalid Value");
    size_t offset = 0;
    const std::string token = queryOf(request, "pageToken");
    if (!token.empty()) {
        if (token.rfind("page-", 0) != 0) return failure(400, "Invalid page token");
        offset = std::stoul(token.substr(5));
    }
    std::lock_guard lock(mutex_);
    size_t size = pageSize_;
    if (const std::string asked = queryOf(request, "pageSize"); !asked.empty()) {
        // The request can lower the page size but not raise it above pageSize_.
        size = std::min<size_t>(size, std::stoul(asked));
    }
    // The pointers lead into files_ and hold only while the lock is kept, so the page is built
    // before it is released.
    std::vector<const Entry*> found;
    for (const auto& [id, entry] : files_) {
        if (entry.parent == *parent) found.push_back(&entry);
    }
    json files = json::array();
    for (size_t i = offset; i < found.size() && i < offset + size; ++i) files.push_back(json::parse(resourceLocked(*found[i])));
    json page = {{"kind", "drive#fileList"}, {"files", files}};
    if (offset + size < found.size()) page["nextPageToken"] = "page-" + std::to_string(offset + size);
    return fakeGoogleDriveServiceAnswer(page);
}

FakeHttpService::Response FakeGoogleDriveService::create(const Request& request) {
    // With exceptions turned off, a malformed body parses to a discarded value. That is not an
    // object, so it is answered 400 like other bad metadata.
    auto metadata = json::parse(request.body, nullptr, false);
    if (!metadata.is_object() || !metadata.contains("name") || !metadata["name"].is_string()) {
        return failure(400, "Invalid metadata");
    }
    Entry entry;
    entry.name = metadata["name"].get<std::string>();
    entry.mimeType = metadata.value("mimeType", std::string("application/octet-stream"));
    entry.parent = "root";
    if (metadata.contains("parents") && metadata["parents"].is_array() && !metadata["parents"].empty()) {
        entry.parent = metadata["parents"][0].get<std::string>();
    }
    std::lock_guard lock(mutex_);
    // "root" has no entry in files_, so it is exempt from the lookup; another parent must exist
    // and be a folder.
    if (entry.parent != "root") {
        auto folder = files_.find(entry.parent);
        if (folder == files_.end() || folder->second.mimeType != kFolderType) return failure(404, "File not found");
    }
    const std::string id = addLocked(std::move(entry));
    return fakeGoogleDriveServiceAnswer(json::parse(resourceLocked(files_[id])));
}

// Serves one entry: DELETE removes it, PATCH renames it, and other methods read it. The lock is
// held to the end because entry refers into files_.
FakeHttpService::Response FakeGoogleDriveService::item(const Request& request) {
    // Cuts the listing path and its slash, so "/drive/v3/files/id-3/export" leaves "id-3/export",
    // which is then split into the id and the export mark.
    std::string rest = request.path.substr(std::string(kFilesPath).size() + 1);
    bool exporting = false;
    if (auto slash = rest.find('/'); slash != std::string::npos) {
        if (rest.substr(slash) != "/export") return failure(404, "Not found");
        exporting = true;
        rest.resize(slash);
    }
    std::lock_guard lock(mutex_);
    auto found = files_.find(rest);
    if (found == files_.end()) return failure(404, "File not found: " + rest);
    Entry& entry = found->second;
    if (request.method == "DELETE") {
        files_.erase(found);
        Response gone;
        gone.status = 204;
        return gone;
    }
    if (request.method == "PATCH") {
        auto metadata = json::parse(request.body, nullptr, false);
        if (!metadata.is_object() || !metadata.contains("name") || !metadata["name"].is_string()) {
            return failure(400, "Invalid metadata");
        }
        entry.name = metadata["name"].get<std::string>();
        return fakeGoogleDriveServiceAnswer(json::parse(resourceLocked(entry)));
    }
    // Comes before the export branch, so an export also needs alt=media to get its text rather
    // than the metadata.
    if (queryOf(request, "alt") != "media") return fakeGoogleDriveServiceAnswer(json::parse(resourceLocked(entry)));
    Response content;
    content.contentType = "application/octet-stream";
    content.chunked = chunked_;
    if (exporting) {
        auto kind = exportTypes().find(entry.mimeType);
        const std::string asked = queryOf(request, "mimeType");
        if (kind == exportTypes().end() ||
            std::find(kind->second.begin(), kind->second.end(), asked) == kind->second.end()) {
            return failure(400, "The requested conversion is not supported.");
        }
        content.body = exportOf(entry.name, asked);
        return content;
    }
    // Checked after the export branch: a Google document can be exported but not downloaded.
    if (isGoogleType(entry.mimeType)) return failure(403, "Only files with binary content can be downloaded.");
    content.body = entry.content;
    return content;
}

// Works in two steps. A POST without upload_id stores the metadata as a session and answers with
// its address; a PUT to that address brings the whole content and turns the session into a file.
FakeHttpService::Response FakeGoogleDriveService::upload(const Request& request) {
    if (queryOf(request, "uploadType") != "resumable") return failure(400, "Unsupported upload type");
    const std::string session = queryOf(request, "upload_id");
    if (request.method == "POST" && session.empty()) {
        auto metadata = json::parse(request.body, nullptr, false);
        if (!metadata.is_object() || !metadata.contains("name")) return failure(400, "Invalid metadata");
        Entry entry;
        entry.name = metadata["name"].get<std::string>();
        entry.parent = metadata.contains("parents") ? metadata["parents"][0].get<std::string>() : "root";
        entry.mimeType = request.header("x-upload-content-type");
        std::lock_guard lock(mutex_);
        const std::string id = "session-" + std::to_string(nextId_++);
        sessions_[id] = std::move(entry);
        Response started;
        started.body.clear();
        // The address repeats uploadType=resumable because the check at the top applies to the PUT
        // as well.
        started.headers.emplace_back("Location", baseURL() + kUploadPath + "?uploadType=resumable&upload_id=" + id);
        return started;
    }
    if (request.method != "PUT") return failure(400, "Unexpected method");
    std::lock_guard lock(mutex_);
    auto found = sessions_.find(session);
    if (found == sessions_.end()) return failure(404, "No such upload session");
    // The entry is moved out before the erase invalidates it. With the session gone, a second PUT
    // to the same address gets 404.
    Entry entry = std::move(found->second);
    sessions_.erase(found);
    entry.content = request.body;
    const auto dot = entry.name.find_last_of('.');
    if (dot != std::string::npos && dot > 0) entry.fileExtension = entry.name.substr(dot + 1);
    const std::string id = addLocked(std::move(entry));
    return fakeGoogleDriveServiceAnswer(json::parse(resourceLocked(files_[id])));
}

FakeGoogleDriveService::FakeGoogleDriveService() {
    tokens_.serve(http_, "/token");
    FakeOAuthTokens::serveAuthorizationPage(http_, kAuthorizePath, [this] { return tokens_.authorizationCode(); });
    // Turns a handler method into a route function that checks the token first. The token and
    // sign-in routes stay outside it, as a client has no token yet when it calls them.
    auto guarded = [this](Response (FakeGoogleDriveService::*handler)(const Request&)) {
        return [this, handler](const Request& request) {
            if (!tokens_.authorized(request)) return failure(401, "Invalid Credentials");
            return (this->*handler)(request);
        };
    };
    http_.route(kFilesPath, [this, list = guarded(&FakeGoogleDriveService::list),
                             create = guarded(&FakeGoogleDriveService::create)](const Request& request) {
        return request.method == "GET" ? list(request) : create(request);
    });
    // item() skips one character after the listing path, which this slash guarantees is there.
    http_.routePrefix(std::string(kFilesPath) + "/", guarded(&FakeGoogleDriveService::item));
    http_.route(kUploadPath, guarded(&FakeGoogleDriveService::upload));
}

}  // namespace quilltest
