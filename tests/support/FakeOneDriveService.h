#pragma once
#include "FakeHttpService.h"

#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

namespace quilltest {

// The OneDrive drive-items routes the connector uses, served by a
// FakeHttpService under "/v1.0/me" over an in-memory set of items by id
// ("root" is the drive's root folder). Bearer tokens are checked (another
// token is answered 401); the token endpoint "/token" trades the refresh
// token, or the sign-in code, for a fresh access token. Content downloads answer with a redirect
// to "https://localhost:<port>/download/<id>", another origin than the API's.
class FakeOneDriveService {
public:
    struct Item {
        std::string id;
        std::string name;
        std::string parentId;
        bool folder = false;
        std::string content;
        std::string lastModified = "2024-05-06T07:08:09Z";
    };

    FakeOneDriveService();
    // The server stops (its threads joined) before the items it serves go.
    ~FakeOneDriveService() { http_.stop(); }
    FakeOneDriveService(const FakeOneDriveService&) = delete;
    FakeOneDriveService& operator=(const FakeOneDriveService&) = delete;
    bool start() { return http_.start(); }
    FakeHttpService& http() { return http_; }
    // What the client's apiBase is set to.
    std::string apiBase() const { return http_.baseURL() + kApiPath; }
    std::string tokenURL() const { return http_.baseURL() + "/token"; }
    // The sign-in page (FakeOAuthTokens::serveAuthorizationPage).
    static constexpr const char* kAuthorizePath = "/authorize";
    std::string authorizeURL() const { return http_.baseURL() + kAuthorizePath; }
    // The path of an item's routes ("/v1.0/me/drive/items/<id>"), for cues.
    static std::string itemPath(const std::string& id);

    // Adds an item under the parent and answers its id.
    std::string addFile(const std::string& parentId, const std::string& name, const std::string& content);
    std::string addFolder(const std::string& parentId, const std::string& name);
    std::optional<Item> item(const std::string& id) const;
    // The child of the folder with that name.
    std::optional<Item> child(const std::string& parentId, const std::string& name) const;

    // Children per listing page.
    void setPageSize(size_t size);
    // The host written into next-page links (default the server's own).
    void setNextLinkBase(std::string base);
    std::string accessToken() const;
    // The sign-in code the token endpoint trades (with any verifier).
    static constexpr const char* kAuthorizationCode = "od-code-1";
    // The verifier of the last token request.
    std::string lastCodeVerifier() const;
    // Download requests that reached the content host with an Authorization header.
    size_t downloadsWithToken() const;

    static constexpr const char* kApiPath = "/v1.0/me";

private:
    using Request = FakeHttpService::Request;
    using Response = FakeHttpService::Response;
    Response handleItems(const Request& request);
    Response listChildren(const std::string& folderId, size_t offset) const;
    std::string addLocked(Item item);
    bool authorized(const Request& request) const;

    FakeHttpService http_;
    mutable std::mutex mutex_;
    std::map<std::string, Item> items_;
    uint64_t nextId_ = 1;
    size_t pageSize_ = 200;
    std::string nextLinkBase_;
    std::string accessToken_ = "od-access-1";
    std::string refreshToken_ = "od-refresh-1";
    uint64_t tokensIssued_ = 1;
    size_t downloadsWithToken_ = 0;
    std::string lastCodeVerifier_;
};

}  // namespace quilltest
