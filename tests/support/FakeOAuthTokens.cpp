#include "FakeOAuthTokens.h"

#include <nlohmann/json.hpp>

namespace quilltest {

void FakeOAuthTokens::serve(FakeHttpService& http, const std::string& path) {
    http.route(path, [this](const FakeHttpService::Request& request) {
        auto form = FakeHttpService::formFields(request.body);
        std::lock_guard lock(mutex_);
        const bool refresh = form["grant_type"] == "refresh_token" && form["refresh_token"] == refreshToken_;
        const bool code = form["grant_type"] == "authorization_code" && form["code"] == authorizationCode_ &&
                          !form["code_verifier"].empty();
        if (!refresh && !code) return FakeHttpService::jsonResponse(R"({"error": "invalid_grant"})", 400);
        accessToken_ = "access-" + std::to_string(++tokensIssued_);
        nlohmann::json answer = {{"access_token", accessToken_}, {"token_type", "bearer"}, {"expires_in", 14400}};
        if (code) answer["refresh_token"] = refreshToken_;
        return FakeHttpService::jsonResponse(answer.dump());
    });
}

bool FakeOAuthTokens::authorized(const FakeHttpService::Request& request) const {
    std::lock_guard lock(mutex_);
    return request.header("authorization") == "Bearer " + accessToken_;
}

void FakeOAuthTokens::setAccessToken(std::string token) {
    std::lock_guard lock(mutex_);
    accessToken_ = std::move(token);
}

void FakeOAuthTokens::setRefreshToken(std::string token) {
    std::lock_guard lock(mutex_);
    refreshToken_ = std::move(token);
}

std::string FakeOAuthTokens::accessToken() const {
    std::lock_guard lock(mutex_);
    return accessToken_;
}

void FakeOAuthTokens::setAuthorizationCode(std::string code) {
    std::lock_guard lock(mutex_);
    authorizationCode_ = std::move(code);
}

}  // namespace quilltest
