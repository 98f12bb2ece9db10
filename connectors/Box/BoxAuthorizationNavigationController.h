#pragma once
#include "connectors/Box/CBoxSignInViewController.h"
#include "platform/ui/UIActivityIndicatorView.h"
#include "platform/ui/UINavigationController.h"

#include <memory>

class BoxAuthorizationNavigationController;

class CBoxAuthorizationNavigationControllerDelegate {
public:
    virtual ~CBoxAuthorizationNavigationControllerDelegate() = default;
    virtual void boxAuthorizationNavigationControllerDidCanceled(BoxAuthorizationNavigationController& controller) = 0;
};

// The Box sign-in screen: a navigation controller around the web sign-in
// page, with a busy indicator while a page loads. It hands the redirect to
// the Box session and never loads it.
class BoxAuthorizationNavigationController : public platform::UINavigationController,
                                             public CBoxSignInViewControllerDelegate {
public:
    explicit BoxAuthorizationNavigationController(const std::shared_ptr<CBoxSignInViewController>& root);

    std::weak_ptr<CBoxAuthorizationNavigationControllerDelegate> vcDelegate() const { return vcDelegate_; }
    void setVcDelegate(std::weak_ptr<CBoxAuthorizationNavigationControllerDelegate> d) { vcDelegate_ = std::move(d); }
    // Made on first use: gray, hidden when stopped, stopped.
    std::shared_ptr<platform::UIActivityIndicatorView> activityView();
    void setActivityView(std::shared_ptr<platform::UIActivityIndicatorView> view) { activityView_ = std::move(view); }
    void cancel() {}

    void signInViewControllerDidStartLoad(CBoxSignInViewController& controller) override;
    void signInViewControllerDidFinishLoad(CBoxSignInViewController& controller) override;
    void signInViewControllerDidCancel(CBoxSignInViewController& controller) override;
    bool signInViewControllerShouldLoadRedirectRequest(CBoxSignInViewController& controller,
                                                       const platform::URLRequest& request) override;

private:
    std::weak_ptr<CBoxAuthorizationNavigationControllerDelegate> vcDelegate_;
    std::shared_ptr<platform::UIActivityIndicatorView> activityView_;
};
