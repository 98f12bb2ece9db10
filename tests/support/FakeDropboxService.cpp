/*
 * Answers a cloud storage client's HTTP calls from an in-memory map of entries, keyed by the
 * lower-cased full path. The constructor registers one handler per route; each handler checks the
 * token, decodes the JSON argument, then reads or changes the map and answers with JSON metadata
 * or a 409 conflict. Handlers and the test's own calls share the tree, the upload sessions and the
 * page size under one non-recursive mutex. Methods whose names end in Locked expect the caller to
 * hold it, while entry and listFrom take it themselves and so must be called without it.
 */
#include "FakeDropboxService.h"

#include <nlohmann/json.hpp>

#include <algorithm>
#include <cctype>

namespace quilltest {

namespace {

using json = nlohmann::json;

FakeHttpService::Response jsonAnswer(const json& value, int status = 200) {
    return FakeHttpService::jsonResponse(value.dump(), status);
}

FakeHttpService::Response conflict(const std::string& summary) {
    // The error tag is the summary up to its first slash, so "path/not_found/" gives the tag
    // "path" and "reset/" gives "reset". The doubled braces make an object; a single pair of
    // braces would make a two-element array.
    return jsonAnswer({{"error_summary", summary}, {"error", {{".tag", summary.substr(0, summary.find('/'))}}}}, 409);
}

json argumentOf(const FakeHttpService::Request& request) {
    const std::string header = request.header("dropbox-api-arg");
    // Content routes carry the argument in the header because the body holds the file bytes; the
    // other routes send it as the body. With exceptions turned off, bad JSON yields a discarded
    // value, which field() reads as having no members.
    return json::parse(header.empty() ? request.body : header, nullptr, false);
}

std::string field(const json& value, const char* key) {
    // A missing key, a value of another type and a non-object all give an empty string, so
    // handlers can look the result up without checking first.
    if (!value.is_object() || !value.contains(key) || !value[key].is_string()) return {};
    return value[key].get<std::string>();
}

}  // namespace

std::string FakeDropboxService::lower(const std::string& text) {
    std::string out = text;
    // The cast matters because tolower is undefined for negative char values. Bytes are mapped one
    // to one, so the result has the same length as the input, and the move handler relies on that
    // when it cuts prefixes.
    std::transform(out.begin(), out.end(), out.begin(), [](unsigned char c) { return std::tolower(c); });
    return out;
}

std::string FakeDropboxService::parentOf(const std::string& lowerPath) {
    auto slash = lowerPath.find_last_of('/');
    // "/a/b.txt" gives "/a". Both "/a" and a path without a slash give the empty string, which is
    // how the root folder is written here.
    return slash == std::string::npos || slash == 0 ? std::string() : lowerPath.substr(0, slash);
}

// Stores the entry under its lower-cased path and replaces one already there. The caller holds
// mutex_ and need not fill in name or pathDisplay, as both are derived from the path.
void FakeDropboxService::addEntryLocked(const std::string& path, Entry entry) {
    // Folders on the way.
    for (size_t slash = path.find('/', 1); slash != std::string::npos; slash = path.find('/', slash + 1)) {
        const std::string folder = path.substr(0, slash);
        if (!tree_.count(lower(folder))) {
            Entry made;
            made.folder = true;
            made.name = folder.substr(folder.find_last_of('/') + 1);
            made.pathDisplay = folder;
            tree_[lower(folder)] = made;
        }
    }
    entry.pathDisplay = path;
    entry.name = path.substr(path.find_last_of('/') + 1);
    tree_[lower(path)] = std::move(entry);
}

// Returns the path itself when it is free, otherwise the first numbered variant that is:
// "/A/b.txt" becomes "/A/b (1).txt", then "/A/b (2).txt". The caller must keep mutex_ until the
// entry is added, or another request could take the name.
std::string FakeDropboxService::freeNameLocked(const std::string& path) const {
    if (!tree_.count(lower(path))) return path;
    const auto slash = path.find_last_of('/');
    const std::string name = path.substr(slash + 1);
    const auto dot = name.find_last_of('.');
    // A dot in first place does not start an extension, so ".env" becomes ".env (1)". Only the
    // last dot counts, so "x.tar.gz" becomes "x.tar (1).gz".
    const std::string stem = dot == std::string::npos || dot == 0 ? name : name.substr(0, dot);
    const std::string extension = stem.size() == name.size() ? std::string() : name.substr(dot);
    for (int n = 1;; ++n) {
        std::string candidate = path.substr(0, slash + 1) + stem + " (" + std::to_string(n) + ")" + extension;
        if (!tree_.count(lower(candidate))) return candidate;
    }
}

void FakeDropboxService::addFile(const std::string& path, const std::string& content) {
    std::lock_guard lock(mutex_);
    Entry entry;
    entry.content = content;
    addEntryLocked(path, std::move(entry));
}

void FakeDropboxService::addFolder(const std::string& path) {
    std::lock_guard lock(mutex_);
    Entry entry;
    entry.folder = true;
    addEntryLocked(path, entry);
}

// Hands out a copy, so the caller can use it after the lock is gone and even move its content
// away.
std::optional<FakeDropboxService::Entry> FakeDropboxService::entry(const std::string& path) const {
    std::lock_guard lock(mutex_);
    auto found = tree_.find(lower(path));
    if (found == tree_.end()) return std::nullopt;
    return found->second;
}

void FakeDropboxService::setPageSize(size_t size) {
    std::lock_guard lock(mutex_);
    // A page of zero entries would leave the cursor where it was with has_more still true, and a
    // client following it would loop forever.
    pageSize_ = std::max<size_t>(size, 1);
}

bool FakeDropboxService::authorized(const Request& request) const { return tokens_.authorized(request); }

// Takes no lock: callers either hold mutex_ or pass their own copy. Handlers that need to nest or
// alter the metadata parse the body of this response back into JSON.
FakeHttpService::Response FakeDropboxService::metadataOf(const Entry& entry) const {
    json value = {{".tag", entry.folder ? "folder" : "file"},
                  {"name", entry.name},
                  {"path_display", entry.pathDisplay},
                  {"path_lower", lower(entry.pathDisplay)}};
    if (!entry.folder) {
        value["size"] = entry.size();
        value["client_modified"] = entry.clientModified;
    }
    return jsonAnswer(value);
}

// Serves one page of a folder's direct children, starting at the given index. An empty folder path
// means the root, which has no entry in the tree and so skips the lookup.
FakeHttpService::Response FakeDropboxService::listFrom(const std::string& folderLower, size_t offset) {
    std::lock_guard lock(mutex_);
    if (!folderLower.empty()) {
        auto folder = tree_.find(folderLower);
        if (folder == tree_.end() || !folder->second.folder) return conflict("path/not_found/");
    }
    // The pointers go into tree_ and hold only while the lock is kept. Map order sorts the
    // children by lower-cased path, so an offset means the same child on the next page as long as
    // the tree is unchanged.
    std::vector<const Entry*> children;
    for (const auto& [key, value] : tree_) {
        if (parentOf(key) == folderLower) children.push_back(&value);
    }
    json entries = json::array();
    for (size_t i = offset; i < children.size() && i < offset + pageSize_; ++i) {
        entries.push_back(json::parse(metadataOf(*children[i]).body));
    }
    // With five children and pages of two, offset 4 returns one entry, next is min(5, 6) = 5 and
    // has_more is false. The cursor then reads "5:" plus the folder, which is all the state the
    // continue route needs.
    const size_t next = std::min(children.size(), offset + pageSize_);
    return jsonAnswer({{"entries", entries},
                       {"cursor", std::to_string(next) + ":" + folderLower},
                       {"has_more", next < children.size()}});
}

FakeDropboxService::FakeDropboxService() {
    // Handlers capture this by value because they outlive the constructor.
    const auto unauthorized = [] {
        return jsonAnswer(
            {{"error_summary", "invalid_access_token/"}, {"error", {{".tag", "invalid_access_token"}}}}, 401);
    };
    tokens_.serve(http_, "/oauth2/token");
    http_.route("/2/files/list_folder", [this, unauthorized](const Request& request) {
        if (!authorized(request)) return unauthorized();
        auto argument = argumentOf(request);
        return listFrom(lower(field(argument, "path")), 0);
    });
    http_.route("/2/files/list_folder/continue", [this, unauthorized](const Request& request) {
        if (!authorized(request)) return unauthorized();
        const std::string cursor = field(argumentOf(request), "cursor");
        // The offset is written in digits only, so the first colon is the separator even when the
        // folder's path has colons of its own.
        const auto colon = cursor.find(':');
        if (colon == std::string::npos) return conflict("reset/");
        return listFrom(cursor.substr(colon + 1), std::stoul(cursor.substr(0, colon)));
    });
    http_.route("/2/files/download", [this, unauthorized](const Request& request) {
        if (!authorized(request)) return unauthorized();
        // No lock is held here, since entry() takes the mutex itself.
        auto found = entry(field(argumentOf(request), "path"));
        if (!found || found->folder) return conflict("path/not_found/");
        Response response;
        response.contentType = "application/octet-stream";
        // The metadata must be built before the content is moved out, because size() reads the
        // content's length.
        response.headers.emplace_back("Dropbox-API-Result", metadataOf(*found).body);
        response.body = std::move(found->content);  // the entry is the lookup's own copy
        return response;
    });
    http_.route("/2/files/upload", [this, unauthorized](const Request& request) {
        if (!authorized(request)) return unauthorized();
        auto argument = argumentOf(request);
        std::string path = field(argument, "path");
        // One lock covers both choosing a free name and storing the file, so two uploads at once
        // cannot settle on the same name. Without autorename an existing entry is replaced.
        std::lock_guard lock(mutex_);
        if (argument.value("autorename", false)) path = freeNameLocked(path);
        Entry made;
        made.content = request.body;
        addEntryLocked(path, std::move(made));
        return metadataOf(tree_[lower(path)]);
    });
    http_.route("/2/files/upload_session/start", [this, unauthorized](const Request& request) {
        if (!authorized(request)) return unauthorized();
        std::lock_guard lock(mutex_);
        const std::string id = "session-" + std::to_string(nextSession_++);
        // Only the number of bytes received is kept for a session, which is enough to check
        // offsets and report a size.
        sessions_[id] = request.body.size();
        return jsonAnswer({{"session_id", id}});
    });
    http_.route("/2/files/upload_session/append_v2", [this, unauthorized](const Request& request) {
        if (!authorized(request)) return unauthorized();
        auto argument = argumentOf(request);
        const json cursor = argument.is_object() && argument.contains("cursor") ? argument["cursor"] : json();
        std::lock_guard lock(mutex_);
        // A missing or malformed cursor gives an empty id, which matches no session, as each id
        // starts with "session-".
        auto session = sessions_.find(field(cursor, "session_id"));
        if (session == sessions_.end()) return conflict("not_found/");
        // The client's offset must equal the bytes counted so far. After a start with 100 bytes,
        // an append of 50 at offset 100 brings the count to 150; sending the same append again
        // then fails.
        if (!cursor.contains("offset") || cursor["offset"] != session->second) return conflict("incorrect_offset/");
        session->second += request.body.size();
        return jsonAnswer(json::object());
    });
    http_.route("/2/files/upload_session/finish_batch_v2", [this, unauthorized](const Request& request) {
        if (!authorized(request)) return unauthorized();
        auto argument = argumentOf(request);
        json results = json::array();
        std::lock_guard lock(mutex_);
        if (!argument.is_object() || !argument.contains("entries") || !argument["entries"].is_array()) {
            return conflict("malformed/");
        }
        // Each item gets its own result in request order, and a failed one does not stop the rest.
        // A path already in the tree fails too, so of two items with the same path the second is
        // refused.
        for (const auto& item : argument["entries"]) {
            const json cursor = item.value("cursor", json::object());
            const std::string path = field(item.value("commit", json::object()), "path");
            auto session = sessions_.find(field(cursor, "session_id"));
            if (session == sessions_.end() || cursor.value("offset", uint64_t(0)) != session->second ||
                tree_.count(lower(path))) {
                results.push_back({{".tag", "failure"}, {"failure", {{".tag", "lookup_failed"}}}});
                continue;
            }
            Entry made;
            made.sessionSize = session->second;
            addEntryLocked(path, made);
            json metadata = json::parse(metadataOf(tree_[lower(path)]).body);
            // Replaces the "file" tag from metadataOf, since batch results use this member for the
            // outcome.
            metadata[".tag"] = "success";
            results.push_back(metadata);
        }
        return jsonAnswer({{"entries", results}});
    });
    http_.route("/2/files/move_v2", [this, unauthorized](const Request& request) {
        if (!authorized(request)) return unauthorized();
        auto argument = argumentOf(request);
        std::lock_guard lock(mutex_);
        const std::string from = lower(field(argument, "from_path"));
        std::string to = field(argument, "to_path");
        auto found = tree_.find(from);
        if (found == tree_.end()) return conflict("from_lookup/not_found/");
        if (argument.value("autorename", false)) to = freeNameLocked(to);
        // The entry and everything below it move.
        std::map<std::string, Entry> moved;
        // Entries are erased first and added back after the loop, so the walk cannot meet one it
        // has already moved. The slash in the prefix test keeps "/ab" in place when "/a" moves.
        for (auto it = tree_.begin(); it != tree_.end();) {
            if (it->first == from || it->first.rfind(from + "/", 0) == 0) {
                Entry e = it->second;
                // Keeps the spelling below the moved folder: with from "/a" and to "/C",
                // "/A/Sub/b.txt" becomes "/C/Sub/b.txt". For the moved entry itself the rest is
                // empty, leaving just the new path.
                e.pathDisplay = to + e.pathDisplay.substr(from.size());
                moved[lower(e.pathDisplay)] = e;
                it = tree_.erase(it);
            } else {
                ++it;
            }
        }
        for (auto& [key, e] : moved) addEntryLocked(e.pathDisplay, e);
        return jsonAnswer({{"metadata", json::parse(metadataOf(tree_[lower(to)]).body)}});
    });
    http_.route("/2/files/create_folder_v2", [this, unauthorized](const Request& request) {
        if (!authorized(request)) return unauthorized();
        auto argument = argumentOf(request);
        std::lock_guard lock(mutex_);
        std::string path = field(argument, "path");
        if (path.empty() || path[0] != '/') return conflict("path/malformed_path/");
        // A file or a folder at this path counts as taken; with autorename the new folder gets a
        // numbered name instead.
        if (tree_.count(lower(path))) {
            if (!argument.value("autorename", false)) return conflict("path/conflict/folder/");
            path = freeNameLocked(path);
        }
        Entry made;
        made.folder = true;
        addEntryLocked(path, made);
        return jsonAnswer({{"metadata", json::parse(metadataOf(tree_[lower(path)]).body)}});
    });
    http_.route("/2/files/delete_v2", [this, unauthorized](const Request& request) {
        if (!authorized(request)) return unauthorized();
        const std::string path = lower(field(argumentOf(request), "path"));
        std::lock_guard lock(mutex_);
        auto found = tree_.find(path);
        if (found == tree_.end()) return conflict("path_lookup/not_found/");
        // Read before the loop, which erases the entry that found points to.
        json metadata = json::parse(metadataOf(found->second).body);
        for (auto it = tree_.begin(); it != tree_.end();) {
            // Removes the entry and everything below it. erase returns the following iterator, so
            // the walk goes on without touching the removed node.
            it = (it->first == path || it->first.rfind(path + "/", 0) == 0) ? tree_.erase(it) : std::next(it);
        }
        return jsonAnswer({{"metadata", metadata}});
    });
}

}  // namespace quilltest
