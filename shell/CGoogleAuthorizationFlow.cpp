/*
 * Builds Google's authorisation request, opens it in the system browser and finishes the sign-in
 * when the redirect comes back. presentAuthorizationRequest derives the redirect address from the
 * client id and keeps it on the flow together with the request's state;
 * resumeExternalUserAgentFlowWithURL matches an incoming URL against both before codeFlow_ trades
 * the code. The same codeFlow_ has to begin and finish a sign-in, so the flow object must live
 * until its redirect arrives.
 */
#include "shell/CGoogleAuthorizationFlow.h"

#include <algorithm>
#include <mutex>

#include "connectors/GoogleDrive/CGoogleDriveClient.h"
#include "connectors/Http/CCloudAuthSession.h"
#include "platform/services/HttpClient.h"
#include "platform/services/InstanceOwner.h"
#include "platform/services/OwnedSetting.h"
#include "platform/ui/UIApplication.h"

struct CGoogleAuthorizationFlow::AuthorizeURLSetting : platform::OwnedSetting<std::string> {
    AuthorizeURLSetting() : OwnedSetting(kDefaultAuthorizeURL) {}
};

std::string CGoogleAuthorizationFlow::authorizeURL() {
    return platform::InstanceOwner::shared<AuthorizeURLSetting>()->get();
}

void CGoogleAuthorizationFlow::setAuthorizeURL(std::string url) {
    platform::InstanceOwner::shared<AuthorizeURLSetting>()->set(std::move(url));
}

bool CGoogleAuthorizationFlow::isClientId(const std::string& clientId) {
    const std::string domain = kClientIdDomain;
    // The length is settled first: 45 characters of id part plus the 27 of the domain make 72. The
    // compare at 45 and the ranges below rely on it.
    if (clientId.size() != 12 + 1 + 32 + domain.size()) return false;
    if (clientId.compare(45, std::string::npos, domain) != 0) return false;
    const auto digit = [](char c) { return c >= '0' && c <= '9'; };
    const auto lowerOrDigit = [&](char c) { return digit(c) || (c >= 'a' && c <= 'z'); };
    return std::all_of(clientId.begin(), clientId.begin() + 12, digit) && clientId[12] == '-' &&
           std::all_of(clientId.begin() + 13, clientId.begin() + 45, lowerOrDigit);
}

std::string CGoogleAuthorizationFlow::redirectURIForClientId(const std::string& clientId) {
    if (!isClientId(clientId)) return {};
    // "apps.googleusercontent.com" reversed, label by label, then the id part.
    std::string domain = std::string(kClientIdDomain).substr(1);
    std::string reversed;
    size_t end = domain.size();
    while (true) {
        // Labels are taken from the right: com, then googleusercontent, then apps, giving
        // com.googleusercontent.apps. Searching from end - 1 steps past the dot that ended the
        // last label; from end it would be found again.
        const size_t dot = domain.rfind('.', end - 1);
        const size_t start = dot == std::string::npos ? 0 : dot + 1;
        if (!reversed.empty()) reversed += '.';
        reversed += domain.substr(start, end - start);
        if (dot == std::string::npos) break;
        end = dot;
    }
    return reversed + "." + clientId.substr(0, 45) + kRedirectPath;
}

CGoogleAuthorizationFlow::CGoogleAuthorizationFlow(Private, std::string redirectURI, Callback callback)
    : redirectURI_(std::move(redirectURI)), callback_(std::move(callback)) {}

std::shared_ptr<CGoogleAuthorizationFlow> CGoogleAuthorizationFlow::presentAuthorizationRequest(Callback callback) {
    const std::string clientId = CGoogleDriveClient::shared().settings().clientId;
    const std::string redirect = redirectURIForClientId(clientId);
    // On this return and the next one the callback is not run; the empty result is the caller's
    // only sign that no sign-in began.
    if (redirect.empty()) return nullptr;
    auto flow = std::make_shared<CGoogleAuthorizationFlow>(Private(), redirect, std::move(callback));
    auto pkce = flow->codeFlow_.begin();
    if (!pkce) return nullptr;
    CAuthorizationCodeFlow::Fields fields = {{"client_id", clientId},
                                             {"redirect_uri", redirect},
                                             {"response_type", "code"},
                                             {"scope", std::string("openid profile ") + kDriveFileScope}};
    for (const auto& field : *pkce) {
        // The state is copied out because the redirect is compared with it later; the field itself
        // still goes into the request.
        if (field.first == "state") flow->state_ = field.second;
        fields.push_back(field);
    }
    flow->requestURL_ = authorizeURL() + "?" + platform::HttpClient::formBody(fields);
    platform::UIApplication::sharedApplication().openURL(flow->requestURL_);
    return flow;
}

bool CGoogleAuthorizationFlow::resumeExternalUserAgentFlowWithURL(const std::string& url) {
    if (finished_) return false;
    // Only this sign-in's redirect: the exact address and this request's
    // state. A stray or forged URL leaves the sign-in waiting.
    auto fields = CCloudAuthSession::redirectParameters(url, redirectURI_);
    // A redirect without a state reads as an empty string here, so an empty state_ has to be
    // refused or the two would match.
    if (!fields || state_.empty() || (*fields)["state"] != state_) return false;
    // Set before the exchange starts, so a second copy of the redirect is turned away while the
    // first is still being traded.
    finished_ = true;
    auto callback = std::move(callback_);
    callback_ = nullptr;
    // A refusal (no code) and a failed code exchange both end unauthorised.
    return codeFlow_.finishWithRedirect(url, redirectURI_, CGoogleDriveClient::shared().auth(), "Google sign-in",
                                        [callback = std::move(callback)](bool signedIn) {
                                            if (callback) callback(signedIn);
                                        });
}
