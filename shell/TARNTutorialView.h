#pragma once
#include <memory>
#include <optional>
#include <string>

#include "platform/ui/UIButton.h"
#include "platform/ui/UIView.h"
#include "platform/ui/UIViewController.h"
#include "platform/ui/WKWebView.h"

// The tutorial video overlay: a full-screen web view over a controller's
// view that loads the tutorial page from the maker's service, a grey cover
// with a spinning indicator until the page has loaded or failed, and a close
// button that slides the overlay off the bottom of the screen. At most one
// exists at a time, kept by the class. Main thread.
class TARNTutorialView : public platform::UIView, public platform::WKNavigationDelegate {
public:
    // The overlay on screen, held by the current owner.
    struct Shown;
    static constexpr const char* kRequestPath = "/app_services/redirectvideo/redirect_video_request.php";
    static constexpr double kRequestTimeoutSeconds = 60.0;
    static constexpr double kCloseSeconds = 0.235;
    static constexpr const char* kCloseImage = "button_close_TARNTarnwellApps";

    // Clears an existing overlay, then makes a new one of the main screen's
    // bounds and keeps it.
    static std::shared_ptr<TARNTutorialView> create();
    // Takes the kept overlay out of its superview and forgets it.
    static void clear();
    // The kept overlay, if any.
    static std::shared_ptr<TARNTutorialView> current();
    // Makes the overlay, lays it over the controller's view and loads the
    // tutorial page.
    static void showTutorialViewInViewControllerInChina(const std::shared_ptr<platform::UIViewController>& controller,
                                                        bool inChina);

    // The request of the tutorial page for this device; none when no host of
    // the maker's service is set.
    static std::optional<platform::URLRequest> tutorialRequest(const std::optional<std::string>& serviceHost);
    // Where the close animation ends for the device's screen class.
    static platform::Rect closedFrame();

    // Sends the tutorial request (the same whatever the argument says).
    void loadTutorialInChina(bool inChina);
    void pBtn_closeClicked(platform::UIControl& sender);

    std::shared_ptr<platform::WKWebView> pVweb_container() const { return pVweb_container_; }
    std::shared_ptr<platform::UIView> pV_loading() const { return pV_loading_; }
    std::shared_ptr<platform::UIButton> pBtn_close() const { return pBtn_close_; }
    std::shared_ptr<platform::UIViewController> pVC_parent() const { return pVC_parent_.lock(); }

    void webViewDidStartProvisionalNavigation(platform::WKWebView&, const platform::WKNavigation&) override {}
    void webViewDidFinishNavigation(platform::WKWebView& webView, const platform::WKNavigation& navigation) override;
    void webViewDidFailNavigationWithError(platform::WKWebView& webView, const platform::WKNavigation& navigation,
                                           const platform::WebLoadError& error) override;

    explicit TARNTutorialView(const platform::Rect& frame);

private:
    void initWithFrame();
    void removeLoadingCover();

    std::shared_ptr<platform::WKWebView> pVweb_container_;
    std::shared_ptr<platform::UIView> pV_loading_;
    std::shared_ptr<platform::UIButton> pBtn_close_;
    // Weak: the controller's view holds the overlay.
    std::weak_ptr<platform::UIViewController> pVC_parent_;
};
