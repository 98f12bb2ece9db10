#pragma once
#include <functional>
#include <memory>
#include <string>

#include "connectors/Http/CAuthorizationCodeFlow.h"
#include "shell/COpenURLHandler.h"

// The Google sign-in of a native application: an authorisation request (code
// response type, a random state and a PKCE S256 challenge, the scopes OpenID,
// profile and the Drive per-file scope) opened in the system browser, resumed
// by the redirect the incoming-URL handler offers it, and the code traded
// for the account's tokens at the Drive client's token endpoint, which keeps
// them in the keychain. Main thread.
class CGoogleAuthorizationFlow : public CAuthorizationFlow {
public:
    static constexpr const char* kDefaultAuthorizeURL = "https://accounts.google.com/o/oauth2/v2/auth";
    static constexpr const char* kClientIdDomain = ".apps.googleusercontent.com";
    static constexpr const char* kDriveFileScope = "https://www.googleapis.com/auth/drive.file";
    static constexpr const char* kRedirectPath = ":/oauthredirect";

    // The sign-in page's address (a setting; tests point it at a fake).
    // The address, a setting of the current owner.
    struct AuthorizeURLSetting;
    static std::string authorizeURL();
    static void setAuthorizeURL(std::string url);

    // The form of a client id: twelve digits, a hyphen, 32 lower-case letters
    // and digits, then kClientIdDomain.
    static bool isClientId(const std::string& clientId);
    // The reversed-client-id redirect address of a client id; empty when the
    // id is not of the form.
    static std::string redirectURIForClientId(const std::string& clientId);

    // Told once: true when the account's tokens are kept, false when the
    // sign-in was refused, cancelled or its code exchange failed.
    using Callback = std::function<void(bool authorized)>;
    // Opens the request in the system browser for the client id of the Drive
    // client; empty (and nothing opened) when there is no valid client id or
    // no random bytes could be had.
    static std::shared_ptr<CGoogleAuthorizationFlow> presentAuthorizationRequest(Callback callback);

    // Takes the redirect of this sign-in only: the exact redirect address
    // with this request's state. Anything else is left for the next taker
    // and completes nothing.
    bool resumeExternalUserAgentFlowWithURL(const std::string& url) override;

    const std::string& authorizationRequestURL() const { return requestURL_; }
    const std::string& redirectURI() const { return redirectURI_; }

    struct Private {
        explicit Private() = default;
    };
    CGoogleAuthorizationFlow(Private, std::string redirectURI, Callback callback);

private:
    std::string redirectURI_;
    std::string state_;
    std::string requestURL_;
    Callback callback_;
    bool finished_ = false;
    CAuthorizationCodeFlow codeFlow_;
};
