#pragma once
#include "FakeHttpService.h"

#include <cstdint>
#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

namespace quilltest {

// The Box API routes the connector uses, served by a FakeHttpService over an
// in-memory tree of items by id (the root folder is "0"), with the sign-in
// pages and the token endpoint. Bearer tokens are checked (another token is
// answered 401); refresh tokens are single-use, as at the service. File
// content is served from "/dl/<id>" after a redirect.
class FakeBoxService {
public:
    struct Item {
        std::string id;
        std::string type;  // "file", "folder", "web_link"
        std::string name;
        std::string parent;
        std::string content;
        // The MIME type an upload was sent with.
        std::string uploadedType;
        std::string modifiedAt = "2024-05-06T07:08:09-07:00";
    };

    FakeBoxService();
    // The server stops before the data its routes read goes.
    ~FakeBoxService() { http_.stop(); }
    bool start() { return http_.start(); }
    FakeHttpService& http() { return http_; }
    std::string baseURL() const { return http_.baseURL(); }

    std::string addFolder(const std::string& parent, const std::string& name);
    std::string addFile(const std::string& parent, const std::string& name, const std::string& content);
    std::string addWebLink(const std::string& parent, const std::string& name);
    std::optional<Item> item(const std::string& id) const;
    // The children of a folder, in the order they were made.
    std::vector<Item> children(const std::string& parent) const;

    // File content sent in chunks without a length.
    void setChunkedDownloads(bool chunked);
    // Entries per listing page at most, whatever the client asks.
    void setMaxPageSize(size_t size);
    // The application the token endpoint knows.
    void setClient(std::string clientId, std::string clientSecret);
    // The tokens the service accepts now. Expiring the access token makes
    // the client refresh.
    std::string accessToken() const;
    std::string refreshToken() const;
    void expireAccessToken();
    // Token exchanges made (sign-in and refresh).
    int tokenExchanges() const;

private:
    using Request = FakeHttpService::Request;
    using Response = FakeHttpService::Response;
    bool authorized(const Request& request) const;
    std::string addLocked(Item item);
    std::string infoLocked(const Item& item) const;
    bool nameTakenLocked(const std::string& parent, const std::string& name, const std::string& except) const;
    std::string add(const std::string& type, const std::string& parent, const std::string& name,
                    const std::string& content);
    // Makes the item where its attributes (JSON: name, parent id) say; the
    // refusal when it cannot be made.
    std::optional<Response> createLocked(const std::string& attributes, Item& made);
    Response renameLocked(Item& item, const std::string& requestBody);
    Response folderRoute(const Request& request);
    Response fileRoute(const Request& request);
    Response tokenRoute(const Request& request);
    Response issueTokensLocked();

    FakeHttpService http_;
    mutable std::mutex mutex_;
    std::map<std::string, Item> items_;
    std::vector<std::string> order_;
    uint64_t nextId_ = 1000;
    size_t maxPageSize_ = 1000;
    bool chunkedDownloads_ = false;
    std::string clientId_ = "test-box-client";
    std::string clientSecret_ = "test-box-secret";
    std::string accessToken_ = "box-access-1";
    std::string refreshToken_ = "box-refresh-1";
    std::string authorizationCode_;
    uint64_t tokensIssued_ = 1;
    int tokenExchanges_ = 0;
};

}  // namespace quilltest
