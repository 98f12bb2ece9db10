#pragma once
#include <memory>
#include <optional>
#include <string>

#include "platform/ui/SKStoreProductViewController.h"
#include "platform/ui/UIActivityIndicatorView.h"
#include "platform/ui/UIViewController.h"

// Shows an application's store page inside the application, as the store's
// product sheet over a given screen, and holds the sheet until the user
// closes it with Done. Main thread.
class Obj_StoreProduct_Caller : public platform::SKStoreProductViewControllerDelegate,
                                public std::enable_shared_from_this<Obj_StoreProduct_Caller> {
public:
    static std::shared_ptr<Obj_StoreProduct_Caller> sharedInstance();

    // Without network, the unreachable alert and nothing else. With a store
    // identifier in the link (between the first "/id" and the first "?", or
    // the link's end when there is no "?"; six characters or more) and a
    // presenting controller, the product sheet over that controller (a
    // controller it presents already is dismissed first) with a busy
    // indicator until it shows; otherwise the link is opened when it can be.
    void showStoreProductBaseVC(const std::string& link, const std::shared_ptr<platform::UIViewController>& baseVC);
    void productViewControllerDidFinish(platform::SKStoreProductViewController& sheet) override;
    // A started gray indicator at the centre of the controller's view, also
    // when the view is turned by a quarter.
    static std::shared_ptr<platform::UIActivityIndicatorView> addActivityIndicatorViewOnVC(
        const std::shared_ptr<platform::UIViewController>& controller);

    // The store identifier of a link; absent when it has none of six
    // characters or more.
    static std::optional<std::string> storeIdentifier(const std::string& link);

    // The sheet held from one request to its Done.
    const std::shared_ptr<platform::SKStoreProductViewController>& storeProductViewController() const {
        return storeProductViewController_;
    }

private:
    std::shared_ptr<platform::SKStoreProductViewController> storeProductViewController_;
};
