#pragma once
#include "FakeHttpService.h"

#include <cstdint>
#include <functional>
#include <mutex>
#include <string>

namespace quilltest {

// The tokens of one fake web service account: the bearer token its routes
// accept, and a token endpoint that trades the refresh token (or the sign-in
// code, sent with a PKCE verifier) for a fresh access token.
class FakeOAuthTokens {
public:
    // Serves the token endpoint at the path of the service.
    void serve(FakeHttpService& http, const std::string& path);
    // True when the request carries the access token accepted now.
    bool authorized(const FakeHttpService::Request& request) const;

    void setAccessToken(std::string token);
    void setRefreshToken(std::string token);
    std::string accessToken() const;
    // The sign-in code the token endpoint accepts.
    void setAuthorizationCode(std::string code);
    std::string authorizationCode() const;

    // Serves a sign-in page at the path, with the links "Grant access" and
    // "Deny". Granting redirects (302) to the request's redirect_uri with
    // the code and the request's state; denying with error=access_denied
    // and the state.
    static void serveAuthorizationPage(FakeHttpService& http, const std::string& path,
                                       std::function<std::string()> code);

private:
    mutable std::mutex mutex_;
    std::string accessToken_ = "access-1";
    std::string refreshToken_ = "refresh-1";
    std::string authorizationCode_ = "code-1";
    uint64_t tokensIssued_ = 1;
};

}  // namespace quilltest
