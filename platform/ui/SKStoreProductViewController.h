#pragma once
#include <functional>
#include <map>
#include <memory>
#include <string>

#include "platform/ui/UIViewController.h"

namespace platform {

class SKStoreProductViewController;
class UILabel;

// Told when the user closes the product page with Done.
class SKStoreProductViewControllerDelegate {
public:
    virtual ~SKStoreProductViewControllerDelegate() = default;
    virtual void productViewControllerDidFinish(SKStoreProductViewController&) {}
};

// The key of the product's store identifier in the load parameters.
inline constexpr const char* SKStoreProductParameterITunesItemIdentifier = "id";

// The store's product page of an application, shown over a screen: it loads
// the product named by its parameters and shows the product's page with a
// Done button, which tells the delegate. Headless: the load only records the
// parameters and completes at once. The background handling recognises and
// closes it by its class.
class SKStoreProductViewController : public UIViewController {
public:
    using LoadCompletion = std::function<void(bool loaded)>;

    const std::string& productIdentifier() const { return productIdentifier_; }
    void setProductIdentifier(std::string identifier) { productIdentifier_ = std::move(identifier); }

    std::shared_ptr<SKStoreProductViewControllerDelegate> delegate() const { return delegate_.lock(); }
    void setDelegate(std::weak_ptr<SKStoreProductViewControllerDelegate> delegate) { delegate_ = std::move(delegate); }

    // Loads the product of the parameters (its identifier under
    // SKStoreProductParameterITunesItemIdentifier); the completion learns
    // whether an identifier was given.
    void loadProductWithParameters(const std::map<std::string, std::string>& parameters, LoadCompletion completion);
    const std::map<std::string, std::string>& loadedParameters() const { return parameters_; }
    size_t loadCount() const { return loads_; }

    // The user taps Done: the delegate is told.
    void done();

    std::string debugName() const override { return "store page"; }

protected:
    void viewDidLoad() override;

private:
    void showProduct();

    std::string productIdentifier_;
    std::map<std::string, std::string> parameters_;
    size_t loads_ = 0;
    std::weak_ptr<SKStoreProductViewControllerDelegate> delegate_;
    std::shared_ptr<UILabel> heading_;
};

}  // namespace platform
