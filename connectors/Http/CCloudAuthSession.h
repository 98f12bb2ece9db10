#pragma once
#include "platform/services/HttpCall.h"
#include "platform/services/HttpClient.h"

#include <map>
#include <mutex>
#include <optional>
#include <string>

// The tokens of one cloud service account and the authorised exchanges made
// with them. The tokens live in the keychain (one item per token under the
// service's keychain name); none of them is ever logged. An exchange answered
// 401 refreshes the access token once and is sent again.
class CCloudAuthSession {
public:
    // keychainService names the account's keychain items; tokenURL is the
    // service's token endpoint, clientId the application's public id there.
    CCloudAuthSession(std::string keychainService, std::string tokenURL, std::string clientId);

    void setTokenURL(std::string url);
    void setClientId(std::string clientId);
    std::string clientId() const;
    // A service that wants the application's secret at its token endpoint
    // gets it there (and nowhere else); empty: none is sent.
    void setClientSecret(std::string clientSecret);
    std::string tokenURL() const;

    bool isSignedIn() const;
    std::optional<std::string> accessToken() const;
    std::optional<std::string> refreshToken() const;
    // Keeps both tokens (an absent refresh token leaves the stored one).
    bool storeTokens(const std::string& accessToken, const std::optional<std::string>& refreshToken);
    // Forgets both tokens.
    void clearTokens();

    // The query fields of an incoming sign-in redirect: absent unless the
    // address is the redirect address itself, followed by nothing or by "?" and its query.
    static std::optional<std::map<std::string, std::string>> redirectParameters(const std::string& url,
                                                                                const std::string& redirectURI);

    // Worker side: sends the request with the access token; on 401 asks the
    // token endpoint for a new access token once and sends it again. Without
    // any token the answer is 401 without an exchange.
    platform::HttpResponse performAuthorized(platform::HttpCall& call, platform::HttpRequest request,
                                             uint64_t progressBase = 0, uint64_t progressTotal = 0);
    // Worker side: trades the form fields for tokens at the token endpoint
    // and keeps them; the answer of the endpoint.
    platform::HttpResponse requestTokens(platform::HttpCall& call,
                                         std::vector<std::pair<std::string, std::string>> fields);

private:
    bool refreshAccessToken(platform::HttpCall& call, const std::string& rejectedToken);
    std::optional<std::string> readItem(const std::string& account) const;
    bool writeItem(const std::string& account, const std::string& value);

    const std::string keychainService_;
    mutable std::mutex mutex_;
    std::mutex refreshMutex_;
    std::string tokenURL_;
    std::string clientId_;
    std::string clientSecret_;
};
