#pragma once
#include <string>

#include "platform/ui/UIViewController.h"

namespace platform {

// The store's product page of an application, shown over a screen. Only its
// class matters here: the background handling recognises and closes it.
class SKStoreProductViewController : public UIViewController {
public:
    const std::string& productIdentifier() const { return productIdentifier_; }
    void setProductIdentifier(std::string identifier) { productIdentifier_ = std::move(identifier); }

private:
    std::string productIdentifier_;
};

}  // namespace platform
