/*
 * Records which store product was asked for and shows its identifier in a heading above a Done
 * button. A load may come before or after the view exists: both loadProductWithParameters and
 * viewDidLoad call showProduct, which does nothing until there is a heading.
 */
#include "platform/ui/SKStoreProductViewController.h"

#include "platform/ui/UIButton.h"
#include "platform/ui/UILabel.h"

namespace platform {

void SKStoreProductViewController::loadProductWithParameters(const std::map<std::string, std::string>& parameters,
                                                             LoadCompletion completion) {
    ++loads_;
    parameters_ = parameters;
    auto found = parameters.find(SKStoreProductParameterITunesItemIdentifier);
    // A missing key clears the identifier of an earlier load, and the completion then gets false.
    productIdentifier_ = found == parameters.end() ? std::string() : found->second;
    showProduct();
    if (completion) completion(!productIdentifier_.empty());
}

void SKStoreProductViewController::done() {
    // Keeps the controller alive if the delegate drops its last reference.
    auto keep = shared_from_this();
    if (auto d = delegate()) d->productViewControllerDidFinish(*this);
}

void SKStoreProductViewController::viewDidLoad() {
    UIViewController::viewDidLoad();
    auto screen = view();
    screen->setBackgroundColor(Color::whiteColor());
    heading_ = std::make_shared<UILabel>(Rect(10, 20, 300, 30));
    screen->addSubview(heading_);
    showProduct();
    auto doneButton = std::make_shared<UIButton>(Rect(10, 60, 300, 40));
    doneButton->setTitleForState(std::string("Done"), UIControlStateNormal);
    // The button belongs to the controller's view, so a strong pointer in its action would form a
    // cycle and keep the controller from being freed.
    std::weak_ptr<UIViewController> weak = shared_from_this();
    doneButton->addAction(
        [weak](UIControl&) {
            if (auto self = std::dynamic_pointer_cast<SKStoreProductViewController>(weak.lock())) self->done();
        },
        UIControlEventTouchUpInside, this);
    screen->addSubview(doneButton);
}

void SKStoreProductViewController::showProduct() {
    if (!heading_) return;
    heading_->setText(productIdentifier_.empty() ? std::string("Store page")
                                                 : "Store page of product " + productIdentifier_);
}

}  // namespace platform
