/*
 * Plays the token endpoint and the sign-in page of an OAuth account on a FakeHttpService. A client
 * opens the page, follows a link that redirects it with a code, then posts that code for an access
 * token; later posts trade the refresh token for another one. Handlers run on the server's threads
 * while a test reads or changes the same strings, so mutex_ guards them. The token handler keeps a
 * pointer to this object, which must therefore outlive the serving.
 */
#include "FakeOAuthTokens.h"

#include <nlohmann/json.hpp>

#include "platform/services/TextUtils.h"

namespace quilltest {

void FakeOAuthTokens::serve(FakeHttpService& http, const std::string& path) {
    http.route(path, [this](const FakeHttpService::Request& request) {
        auto form = FakeHttpService::formFields(request.body);
        std::lock_guard lock(mutex_);
        // A field that was not sent reads as an empty string here, so a request without a
        // grant_type matches neither case and gets the 400, with the tokens left as they were.
        const bool refresh = form["grant_type"] == "refresh_token" && form["refresh_token"] == refreshToken_;
        const bool code = form["grant_type"] == "authorization_code" && form["code"] == authorizationCode_ &&
                          !form["code_verifier"].empty();
        if (!refresh && !code) return FakeHttpService::jsonResponse(R"({"error": "invalid_grant"})", 400);
        // Issuing replaces the one accepted token, so the token before it is refused from now on.
        // The counter starts at 1 and is raised first: the first trade gives "access-2".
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

std::string FakeOAuthTokens::authorizationCode() const {
    std::lock_guard lock(mutex_);
    return authorizationCode_;
}

void FakeOAuthTokens::serveAuthorizationPage(FakeHttpService& http, const std::string& path,
                                             std::function<std::string()> code) {
    using platform::TextUtils;
    const auto field = [](const FakeHttpService::Request& request, const char* name) {
        auto found = request.params.find(name);
        return found == request.params.end() ? std::string() : found->second;
    };
    // Path and field are captured by value because the handler runs long after this function has
    // returned.
    http.route(path, [path, field](const FakeHttpService::Request& request) {
        const std::string query = "?state=" + TextUtils::percentEscapeUnreserved(field(request, "state")) +
                                  "&redirect_uri=" + TextUtils::percentEscapeUnreserved(field(request, "redirect_uri"));
        FakeHttpService::Response page;
        page.contentType = "text/html; charset=utf-8";
        page.body = "<html><body><h1>Sign in</h1><a href=\"" + path + "/grant" + query + "\">Grant access</a> <a href=\"" +
                    path + "/deny" + query + "\">Deny</a></body></html>";
        return page;
    });
    auto answer = [field, code](const FakeHttpService::Request& request, bool grant) {
        std::string location = field(request, "redirect_uri") + "?state=" +
                               TextUtils::percentEscapeUnreserved(field(request, "state"));
        // code() is called at each grant, so a code changed after the routes were set up is the
        // one sent.
        location += grant ? "&code=" + TextUtils::percentEscapeUnreserved(code()) : std::string("&error=access_denied");
        FakeHttpService::Response response;
        response.status = 302;
        response.contentType = "text/html";
        response.headers.emplace_back("Location", location);
        return response;
    };
    http.route(path + "/grant", [answer](const FakeHttpService::Request& request) { return answer(request, true); });
    http.route(path + "/deny", [answer](const FakeHttpService::Request& request) { return answer(request, false); });
}

}  // namespace quilltest
