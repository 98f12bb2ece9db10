#pragma once
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "platform/ui/AdNetwork.h"

namespace platform {

class FullScreenAd;
class UIViewController;

// What a full-screen advertisement tells its delegate; all optional.
class FullScreenContentDelegate {
public:
    virtual ~FullScreenContentDelegate() = default;
    virtual void adDidPresentFullScreenContent(FullScreenAd&) {}
    virtual void adDidFailToPresentFullScreenContentWithError(FullScreenAd&, const std::string& /*error*/) {}
    virtual void adWillDismissFullScreenContent(FullScreenAd&) {}
    virtual void adDidDismissFullScreenContent(FullScreenAd&) {}
};

// A loaded full-screen advertisement (an interstitial or an app-open one):
// presented over a controller as a full-screen screen showing
// "Advertisement" and a Close button. Close: will dismiss, the screen goes,
// did dismiss. A presentation the platform refuses (no controller, one that
// presents already, or the service refusing) fails at once. Main thread.
class FullScreenAd : public std::enable_shared_from_this<FullScreenAd> {
public:
    virtual ~FullScreenAd() = default;
    std::shared_ptr<FullScreenContentDelegate> fullScreenContentDelegate() const { return delegate_.lock(); }
    void setFullScreenContentDelegate(std::weak_ptr<FullScreenContentDelegate> d) { delegate_ = std::move(d); }
    void presentFromRootViewController(const std::shared_ptr<UIViewController>& controller);
    // The controller it was last presented from.
    std::shared_ptr<UIViewController> presenter() const { return presenter_.lock(); }

protected:
    template <class T>
    static void loadAs(AdNetwork::Format format, const std::string& unitId, const AdRequest& request,
                       std::function<void(std::shared_ptr<T>, std::optional<std::string>)> completion) {
        AdNetwork::shared().load(format, unitId, request, [completion](bool filled, const std::string& error) {
            if (filled) completion(std::make_shared<T>(), std::nullopt);
            else completion(nullptr, error);
        });
    }

private:
    void closeTapped();

    std::weak_ptr<FullScreenContentDelegate> delegate_;
    std::weak_ptr<UIViewController> presenter_;
    std::shared_ptr<UIViewController> screen_;
};

class InterstitialAd : public FullScreenAd {
public:
    using Completion = std::function<void(std::shared_ptr<InterstitialAd>, std::optional<std::string> error)>;
    static void loadWithAdUnitIDRequestCompletionHandler(const std::string& unitId, const AdRequest& request,
                                                         Completion completion) {
        loadAs<InterstitialAd>(AdNetwork::Format::Interstitial, unitId, request, std::move(completion));
    }
};

class AppOpenAd : public FullScreenAd {
public:
    using Completion = std::function<void(std::shared_ptr<AppOpenAd>, std::optional<std::string> error)>;
    static void loadWithAdUnitIDRequestCompletionHandler(const std::string& unitId, const AdRequest& request,
                                                         Completion completion) {
        loadAs<AppOpenAd>(AdNetwork::Format::AppOpen, unitId, request, std::move(completion));
    }
};

}  // namespace platform
