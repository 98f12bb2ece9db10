#include "shell/COneDriveClientFactory.h"

#include <mutex>

#include "connectors/Box/CBoxSignInViewController.h"
#include "connectors/OneDrive/COneDriveClient.h"
#include "connectors/OneDrive/CSkyDriveWrapper.h"
#include "platform/services/InstanceOwner.h"
#include "platform/ui/UINavigationController.h"
#include "platform/ui/UIViewController.h"

namespace {

// One request's completion, told once on the client's thread whoever ends it
// first: the connector, or the user closing the sign-in screen. While the
// sign-in screen is on screen or still going away, the answer waits for it
// to be gone, so that what the answer puts on screen (the browser) is not
// presented over a screen in the middle of its dismissal.
class PendingRequest {
public:
    explicit PendingRequest(COneDriveClientFactory::Completion completion) : completion_(std::move(completion)) {}
    void finish(COneDriveClient* client) {
        {
            std::lock_guard lock(mutex_);
            if (!completion_ || answered_) return;
            answered_ = true;
            client_ = client;
            if (screenShown_) return;
        }
        deliver();
    }
    void screenShown() {
        std::lock_guard lock(mutex_);
        screenShown_ = true;
    }
    void screenGone() {
        {
            std::lock_guard lock(mutex_);
            if (!screenShown_) return;
            screenShown_ = false;
            if (!answered_) return;
        }
        deliver();
    }

private:
    void deliver() {
        COneDriveClientFactory::Completion completion;
        COneDriveClient* client = nullptr;
        {
            std::lock_guard lock(mutex_);
            completion = std::move(completion_);
            completion_ = nullptr;
            client = client_;
        }
        if (!completion) return;
        COneDriveClient::shared().post([completion = std::move(completion), client] { completion(client); });
    }

    std::mutex mutex_;
    COneDriveClientFactory::Completion completion_;
    COneDriveClient* client_ = nullptr;
    bool answered_ = false;
    bool screenShown_ = false;
};

// The web sign-in screen of the account: the page's redirect goes to the
// connector and is never loaded; Cancel ends the request without a client.
class SignInScreen : public CBoxSignInViewControllerDelegate {
public:
    explicit SignInScreen(std::shared_ptr<PendingRequest> request) : request_(std::move(request)) {}

    void show(const std::shared_ptr<platform::UIViewController>& presenting, const std::string& url) {
        auto page = std::make_shared<CBoxSignInViewController>(url, COneDriveClient::shared().settings().redirectURI);
        page->setTitle(std::string(COneDriveClientFactory::kSignInTitle));
        page->setDelegate(std::weak_ptr<CBoxSignInViewControllerDelegate>(current()));
        auto navigation = std::make_shared<platform::UINavigationController>(page);
        navigation->setModalPresentationStyle(platform::UIModalPresentationStyle::FormSheet);
        navigation_ = navigation;
        request_->screenShown();
        presenting->presentViewController(navigation, true);
    }

    void signInViewControllerDidCancel(CBoxSignInViewController&) override {
        auto request = request_;
        close();
        request->finish(nullptr);
    }

    bool signInViewControllerShouldLoadRedirectRequest(CBoxSignInViewController&,
                                                       const platform::URLRequest& redirect) override {
        close();
        // The connector trades the code and answers the request it holds;
        // a redirect it does not take ends the sign-in without a client.
        if (!CSkyDriveWrapper::handleOpenURL(redirect.url)) request_->finish(nullptr);
        return false;
    }

    static std::shared_ptr<SignInScreen>& current();

    void close() {
        auto keep = current();
        auto request = request_;
        auto presenter = navigation_.lock() ? navigation_.lock()->presentingViewController() : nullptr;
        if (presenter) {
            presenter->dismissViewControllerAnimated(true, [request] { request->screenGone(); });
        } else {
            request->screenGone();
        }
        if (current().get() == this) current().reset();
    }

private:

    std::shared_ptr<PendingRequest> request_;
    std::weak_ptr<platform::UINavigationController> navigation_;
};

}  // namespace

struct COneDriveClientFactory::ShownScreen {
    std::shared_ptr<SignInScreen> screen;
};

std::shared_ptr<SignInScreen>& SignInScreen::current() {
    return platform::InstanceOwner::shared<COneDriveClientFactory::ShownScreen>()->screen;
}

void COneDriveClientFactory::signedInClient(const std::string& applicationId, const std::vector<std::string>& scopes,
                                            const std::shared_ptr<platform::UIViewController>& presenting,
                                            Completion completion) {
    auto& client = COneDriveClient::shared();
    auto settings = client.settings();
    if (!applicationId.empty()) settings.clientId = applicationId;
    std::string scope;
    for (const auto& item : scopes) scope += (scope.empty() ? "" : " ") + item;
    settings.scope = scope;
    client.setSettings(settings);

    auto request = std::make_shared<PendingRequest>(std::move(completion));
    std::weak_ptr<platform::UIViewController> weakPresenting = presenting;
    CBoxSignInViewController::registerInterfaceFile();
    auto showSignIn = [weakPresenting, request](const std::string& url) {
        auto base = weakPresenting.lock();
        if (!base) {
            request->finish(nullptr);
            return;
        }
        // One sign-in screen at a time: an earlier one is closed first.
        if (auto earlier = SignInScreen::current()) earlier->close();
        SignInScreen::current() = std::make_shared<SignInScreen>(request);
        SignInScreen::current()->show(base, url);
    };
    CSkyDriveWrapper::requestSignedInClient(std::move(showSignIn),
                                            [request](COneDriveClient* signedIn) { request->finish(signedIn); });
}
