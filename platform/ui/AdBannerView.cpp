/*
 * Passes a banner request to AdNetwork and turns the answer into a text label of the banner's size
 * or a failure event for the delegate.
 */
#include "platform/ui/AdBannerView.h"

#include "platform/ui/UILabel.h"

namespace platform {

AdBannerView::AdBannerView(AdSize size) : UIView(Rect(0, 0, size.width, size.height)), adSize_(size) {}

void AdBannerView::loadRequest(const AdRequest& request) {
    std::weak_ptr<AdBannerView> weak = std::static_pointer_cast<AdBannerView>(shared_from_this());
    AdNetwork::shared().load(AdNetwork::Format::Banner, adUnitID_, request, [weak](bool filled, const std::string& error) {
        auto self = weak.lock();
        if (!self) return;
        if (!filled) {
            if (auto d = self->delegate()) d->bannerViewDidFailToReceiveAdWithError(*self, error);
            return;
        }
        // The label is made on the first fill and reused, so repeated loads do not stack labels; a
        // later failed load leaves it showing.
        if (!self->placeholder_) {
            self->placeholder_ = std::make_shared<UILabel>();
            self->placeholder_->setText("Advertisement");
            self->addSubview(self->placeholder_);
        }
        self->placeholder_->setFrame(Rect(0, 0, self->adSize_.width, self->adSize_.height));
        self->showsAd_ = true;
        if (auto d = self->delegate()) d->bannerViewDidReceiveAd(*self);
    });
}

}  // namespace platform
