#pragma once
#include "FakeHttpService.h"
#include "FakeOAuthTokens.h"

#include <cstdint>
#include <map>
#include <mutex>
#include <optional>
#include <string>

namespace quilltest {

// The Dropbox API routes the connector uses, served by a FakeHttpService
// over an in-memory file tree. Paths compare without regard to case, as the
// service does. Bearer tokens are checked: a request with another token is
// answered 401; the token endpoint trades the refresh token (and the sign-in
// code) for a fresh access token.
class FakeDropboxService {
public:
    struct Entry {
        std::string name;
        std::string pathDisplay;
        bool folder = false;
        std::string content;
        // Bytes of a file sent through an upload session (its content is not kept).
        uint64_t sessionSize = 0;
        std::string clientModified = "2024-05-06T07:08:09Z";
        uint64_t size() const { return sessionSize ? sessionSize : content.size(); }
    };

    FakeDropboxService();
    // The server stops (its threads joined) before the tree it serves goes.
    ~FakeDropboxService() { http_.stop(); }
    bool start() { return http_.start(); }
    FakeHttpService& http() { return http_; }
    std::string baseURL() const { return http_.baseURL(); }

    // The tree: files and folders by their whole path ("/A/b.txt"); the
    // folders on the way are made.
    void addFile(const std::string& path, const std::string& content);
    void addFolder(const std::string& path);
    std::optional<Entry> entry(const std::string& path) const;

    // Entries per listing page.
    void setPageSize(size_t size);
    // The token the service accepts now, and the refresh token it trades.
    void setAccessToken(std::string token) { tokens_.setAccessToken(std::move(token)); }
    void setRefreshToken(std::string token) { tokens_.setRefreshToken(std::move(token)); }
    std::string accessToken() const { return tokens_.accessToken(); }
    // The sign-in code the token endpoint accepts.
    void setAuthorizationCode(std::string code) { tokens_.setAuthorizationCode(std::move(code)); }

private:
    using Request = FakeHttpService::Request;
    using Response = FakeHttpService::Response;
    static std::string lower(const std::string& text);
    static std::string parentOf(const std::string& lowerPath);
    bool authorized(const Request& request) const;
    Response listFrom(const std::string& folderLower, size_t offset);
    Response metadataOf(const Entry& entry) const;
    void addEntryLocked(const std::string& path, Entry entry);
    std::string freeNameLocked(const std::string& path) const;

    FakeOAuthTokens tokens_;
    FakeHttpService http_;
    mutable std::mutex mutex_;
    std::map<std::string, Entry> tree_;
    std::map<std::string, uint64_t> sessions_;
    size_t pageSize_ = 100;
    uint64_t nextSession_ = 1;
};

}  // namespace quilltest
