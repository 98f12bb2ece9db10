/*
 * Keeps one account's tokens in the keychain and sends requests with them. performAuthorized reads
 * the access token, sends, and on a 401 goes through refreshAccessToken to requestTokens, which
 * posts the form, checks the answer and stores the new tokens, to be read back from the keychain
 * for the second attempt. mutex_ guards the replaceable endpoint settings, while refreshMutex_
 * lets one refresh run at a time and is held during its exchange.
 */
#include "connectors/Http/CCloudAuthSession.h"

#include "connectors/Http/CCloudApiResult.h"

#include "platform/services/Keychain.h"
#include "platform/services/LockedField.h"

#include <curl/curl.h>
#include <nlohmann/json.hpp>

#include <algorithm>

namespace {
constexpr const char* kAccessAccount = "access_token";
constexpr const char* kRefreshAccount = "refresh_token";
}  // namespace

CCloudAuthSession::CCloudAuthSession(std::string keychainService, std::string tokenURL, std::string clientId)
    : keychainService_(std::move(keychainService)), tokenURL_(std::move(tokenURL)), clientId_(std::move(clientId)) {}

void CCloudAuthSession::setTokenURL(std::string url) {
    platform::LockedField::replace(mutex_, tokenURL_, std::move(url));
}

void CCloudAuthSession::setClientId(std::string clientId) {
    platform::LockedField::replace(mutex_, clientId_, std::move(clientId));
}

void CCloudAuthSession::setClientSecret(std::string clientSecret) {
    platform::LockedField::replace(mutex_, clientSecret_, std::move(clientSecret));
}

std::optional<std::map<std::string, std::string>> CCloudAuthSession::redirectParameters(
    const std::string& url, const std::string& redirectURI) {
    // Matching the start is not enough: the character after the redirect address must be "?",
    // otherwise a longer address that merely begins the same way would be accepted.
    if (redirectURI.empty() || url.compare(0, redirectURI.size(), redirectURI) != 0) return std::nullopt;
    std::map<std::string, std::string> fields;
    if (url.size() == redirectURI.size()) return fields;
    if (url[redirectURI.size()] != '?') return std::nullopt;
    std::string query = url.substr(redirectURI.size() + 1);
    // A fragment is cut off first, so that it does not end up in the last field's value.
    if (auto hash = query.find('#'); hash != std::string::npos) query.resize(hash);
    size_t start = 0;
    // Splits at each "&"; a piece without "=" is skipped, and of two fields with the same name the
    // later one wins. Once the last piece is read, start becomes size + 1 and the loop ends, so an
    // empty query also passes through just once.
    while (start <= query.size()) {
        size_t end = query.find('&', start);
        if (end == std::string::npos) end = query.size();
        const std::string field = query.substr(start, end - start);
        const auto equals = field.find('=');
        if (equals != std::string::npos) {
            std::string value = field.substr(equals + 1);
            // Plus signs become spaces before the percent decoding, so that an encoded plus
            // survives: "a+b%2Bc" gives "a b+c".
            std::replace(value.begin(), value.end(), '+', ' ');
            int length = 0;
            char* raw = curl_easy_unescape(nullptr, value.c_str(), static_cast<int>(value.size()), &length);
            if (raw) {
                // The decoded length is used rather than a terminating zero, since a value may
                // contain %00. Only the value is decoded; the name is kept as it came.
                fields[field.substr(0, equals)] = std::string(raw, static_cast<size_t>(length));
                curl_free(raw);
            }
        }
        start = end + 1;
    }
    return fields;
}

std::string CCloudAuthSession::clientId() const { return platform::LockedField::read(mutex_, clientId_); }

std::string CCloudAuthSession::tokenURL() const { return platform::LockedField::read(mutex_, tokenURL_); }

std::optional<std::string> CCloudAuthSession::readItem(const std::string& account) const {
    platform::KeychainItem item;
    if (platform::Keychain::copyMatching({keychainService_, account}, &item) != platform::errSecSuccess) {
        return std::nullopt;
    }
    // An empty item counts as no token, so a token handed out by this class is never an empty
    // string.
    if (item.data.empty()) return std::nullopt;
    return std::string(item.data.begin(), item.data.end());
}

bool CCloudAuthSession::writeItem(const std::string& account, const std::string& value) {
    std::vector<uint8_t> data(value.begin(), value.end());
    // Tries to update first and adds only when there is no such item, so a repeated sign-in
    // replaces the stored token.
    int32_t status = platform::Keychain::update({keychainService_, account}, {std::nullopt, std::nullopt, std::nullopt, data});
    if (status == platform::errSecItemNotFound) {
        status = platform::Keychain::add({keychainService_, account, {}, data});
    }
    return status == platform::errSecSuccess;
}

// A refresh token alone is enough, because performAuthorized can obtain an access token with it.
bool CCloudAuthSession::isSignedIn() const { return accessToken().has_value() || refreshToken().has_value(); }

std::optional<std::string> CCloudAuthSession::accessToken() const { return readItem(kAccessAccount); }

std::optional<std::string> CCloudAuthSession::refreshToken() const { return readItem(kRefreshAccount); }

bool CCloudAuthSession::storeTokens(const std::string& accessToken, const std::optional<std::string>& refreshToken) {
    bool ok = writeItem(kAccessAccount, accessToken);
    // The write stands before `&& ok` so that the refresh token is still written when storing the
    // access token failed.
    if (refreshToken && !refreshToken->empty()) ok = writeItem(kRefreshAccount, *refreshToken) && ok;
    return ok;
}

void CCloudAuthSession::clearTokens() {
    platform::Keychain::remove({keychainService_, std::string(kAccessAccount)});
    platform::Keychain::remove({keychainService_, std::string(kRefreshAccount)});
}

platform::HttpResponse CCloudAuthSession::requestTokens(platform::HttpCall& call,
                                                        std::vector<std::pair<std::string, std::string>> fields) {
    fields.emplace_back("client_id", clientId());
    {
        // The lock covers the secret alone: clientId() and tokenURL() go through the same mutex_,
        // which is not recursive, so neither may be called inside this block.
        std::lock_guard lock(mutex_);
        if (!clientSecret_.empty()) fields.emplace_back("client_secret", clientSecret_);
    }
    platform::HttpRequest request;
    request.method = "POST";
    request.url = tokenURL();
    request.headers.push_back("Content-Type: application/x-www-form-urlencoded");
    request.body = platform::HttpClient::formBody(fields);
    // The form holds the refresh token and the client's secret: it goes to
    // the token endpoint itself or nowhere.
    request.followRedirects = false;
    platform::HttpResponse response = call.perform(request);
    if (!response.redirectURL.empty()) {
        response.error = "the token endpoint answered with a redirect";
        return response;
    }
    if (!response.ok()) return response;
    auto json = CCloudApiResult::parse(response.body);
    // A successful status is not enough: without a non-empty text as access_token nothing is
    // stored, and the tokens kept so far stay as they are.
    const bool shaped = json.is_object() && json.contains("access_token") && json["access_token"].is_string() &&
                        !json["access_token"].get<std::string>().empty();
    if (!shaped) {
        response.error = "the token answer is not usable";
        return response;
    }
    std::optional<std::string> refresh;
    if (json.contains("refresh_token") && json["refresh_token"].is_string()) refresh = json["refresh_token"].get<std::string>();
    // On this path the status still says success, so the failure to store is told through the
    // error text.
    if (!storeTokens(json["access_token"].get<std::string>(), refresh)) response.error = "the tokens could not be kept";
    return response;
}

// Answers whether a token other than rejectedToken is available, either because one is already
// stored or because the exchange brought it. An empty rejectedToken stands for "there was none",
// so whatever token is stored then counts as new.
bool CCloudAuthSession::refreshAccessToken(platform::HttpCall& call, const std::string& rejectedToken) {
    std::lock_guard lock(refreshMutex_);
    // Another exchange may have refreshed meanwhile.
    auto current = accessToken();
    // Two workers may both be refused with token A. The first swaps it for B while the second
    // waits at the lock; the second then finds B, which differs from A, and returns without
    // spending the refresh token again.
    if (current && *current != rejectedToken) return true;
    auto refresh = refreshToken();
    if (!refresh) return false;
    return requestTokens(call, {{"grant_type", "refresh_token"}, {"refresh_token", *refresh}}).ok();
}

platform::HttpResponse CCloudAuthSession::performAuthorized(platform::HttpCall& call, platform::HttpRequest request,
                                                            uint64_t progressBase, uint64_t progressTotal) {
    auto token = accessToken();
    if (!token) {
        // Without an access token, one refresh is tried before anything is sent. If it yields
        // none, the caller gets a made-up 401 and can treat it like the service's own refusal.
        if (!refreshToken() || !refreshAccessToken(call, std::string()) || !(token = accessToken())) {
            platform::HttpResponse refused;
            refused.status = 401;
            return refused;
        }
    }
    request.bearerToken = *token;
    platform::HttpResponse response = call.perform(request, progressBase, progressTotal);
    // Only a 401 leads to a refresh; a cancelled exchange is handed back as it is, so that no
    // further request follows the cancellation.
    if (response.status != 401 || response.canceled) return response;
    // When no new token can be had, the caller receives the service's original 401 answer, not
    // that of the token endpoint.
    if (!refreshAccessToken(call, *token)) return response;
    auto renewed = accessToken();
    if (!renewed) return response;
    request.bearerToken = *renewed;
    // The second answer is final even if it is another 401, which keeps a service that refuses
    // every token from causing a loop.
    return call.perform(request, progressBase, progressTotal);
}
