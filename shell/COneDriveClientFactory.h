#pragma once
#include <functional>
#include <memory>
#include <string>
#include <vector>

class COneDriveClient;
namespace platform {
class UIViewController;
}

// Hands out a signed-in OneDrive client. The client is configured with the
// application id (a setting of the run) and the scopes; when the account has
// no tokens yet the Microsoft account sign-in page is shown in a web sign-in
// screen over the given controller, which takes the page's redirect itself
// (no other application sees it) and has the code traded for the tokens.
class COneDriveClientFactory {
public:
    static constexpr const char* kScopeReadWrite = "onedrive.readwrite";
    static constexpr const char* kSignInTitle = "OneDrive";

    // Told once, always on the client's own thread (never the main thread):
    // the signed-in client, or none when the sign-in was cancelled or failed.
    using Completion = std::function<void(COneDriveClient* client)>;

    // Main thread. An empty application id keeps the one the client has.
    static void signedInClient(const std::string& applicationId, const std::vector<std::string>& scopes,
                               const std::shared_ptr<platform::UIViewController>& presenting, Completion completion);

    // The sign-in screen on show, held by the current owner.
    struct ShownScreen;
};
