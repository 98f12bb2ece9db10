#pragma once
#include "FakeHttpService.h"
#include "FakeOAuthTokens.h"

#include <cstdint>
#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace quilltest {

// The Drive API (version 3) routes the connector uses, served by a
// FakeHttpService over an in-memory set of files by id. Bearer tokens are
// checked (another token is answered 401); the token endpoint is "/token".
// Google documents have no content: they export, in the formats of their
// kind only, as the text "<name> as <MIME type>".
class FakeGoogleDriveService {
public:
    struct Entry {
        std::string id;
        std::string name;
        std::string mimeType;
        std::string parent;
        std::string content;
        std::optional<std::string> fileExtension;
        bool trashed = false;
        std::string createdTime = "2024-05-06T07:08:09.250Z";
        std::string modifiedTime = "2024-05-07T08:09:10.500Z";
    };

    FakeGoogleDriveService();
    // The server stops before the data its routes read goes.
    ~FakeGoogleDriveService() { http_.stop(); }
    bool start() { return http_.start(); }
    FakeHttpService& http() { return http_; }
    std::string baseURL() const { return http_.baseURL(); }
    // The sign-in page (FakeOAuthTokens::serveAuthorizationPage).
    static constexpr const char* kAuthorizePath = "/authorize";
    std::string authorizeURL() const { return http_.baseURL() + kAuthorizePath; }
    // The settings that point the application at this service and sign it
    // in with a client id of the right form.
    std::vector<std::pair<std::string, std::string>> applicationSettings() const {
        return {{"QUILLMERE_CA_FILE", http_.caFile()},
                {"QUILLMERE_GOOGLE_CLIENT_ID", "123456789012-abcdefghijklmnopqrstuvwxyz012345.apps.googleusercontent.com"},
                {"QUILLMERE_GOOGLE_API_BASE", baseURL()},
                {"QUILLMERE_GOOGLE_TOKEN_URL", baseURL() + "/token"},
                {"QUILLMERE_GOOGLE_AUTHORIZE_URL", authorizeURL()}};
    }

    // Adds an entry under the parent ("root" or a folder's id); its new id.
    // A file reports the extension of its name unless one is given.
    std::string addFile(const std::string& parent, const std::string& name, const std::string& content,
                        const std::string& mimeType = "application/octet-stream",
                        const std::optional<std::string>& fileExtension = std::nullopt);
    std::string addFolder(const std::string& parent, const std::string& name);
    // A Google document of the Drive type, without content.
    std::string addDocument(const std::string& parent, const std::string& name, const std::string& mimeType);
    void trash(const std::string& id);
    std::optional<Entry> entry(const std::string& id) const;
    std::vector<Entry> children(const std::string& parent) const;

    // Downloads and exports answered in chunks without a length.
    void setChunkedContent(bool chunked);
    // Files per listing page at most (the request may ask for fewer).
    void setPageSize(size_t size);
    void setAccessToken(std::string token) { tokens_.setAccessToken(std::move(token)); }
    std::string accessToken() const { return tokens_.accessToken(); }
    void setAuthorizationCode(std::string code) { tokens_.setAuthorizationCode(std::move(code)); }

    // The export the service makes of a document.
    static std::string exportOf(const std::string& name, const std::string& mimeType);

private:
    using Request = FakeHttpService::Request;
    using Response = FakeHttpService::Response;
    std::string addLocked(Entry entry);
    std::string resourceLocked(const Entry& entry) const;
    Response list(const Request& request);
    Response create(const Request& request);
    Response item(const Request& request);
    Response upload(const Request& request);

    FakeOAuthTokens tokens_;
    mutable std::mutex mutex_;
    std::map<std::string, Entry> files_;
    std::map<std::string, Entry> sessions_;
    size_t pageSize_ = 100;
    bool chunked_ = false;
    uint64_t nextId_ = 1;
    FakeHttpService http_;
};

}  // namespace quilltest
