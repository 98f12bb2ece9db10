/*
 * Collects a post's text, pictures and addresses and tells a completion whether the user posted or
 * cancelled; the post itself is not sent from here. The text and addresses become labels when
 * viewDidLoad runs, so what is set later doesn't appear on the screen. The services that count as
 * available form a separate set, shared through the instance owner and read and changed under its
 * mutex.
 */
#include "platform/ui/SLComposeViewController.h"

#include <mutex>
#include <set>

#include "platform/services/InstanceOwner.h"
#include "platform/ui/UIButton.h"
#include "platform/ui/UILabel.h"

namespace platform {

// The services with an account on the device, for the running application.
struct SLComposeViewController::ComposeAvailability {
    std::mutex mutex;
    std::set<std::string> services;
};

SLComposeViewController::SLComposeViewController(std::string serviceType) : serviceType_(std::move(serviceType)) {}

std::shared_ptr<SLComposeViewController> SLComposeViewController::composeViewControllerForServiceType(
    const std::string& serviceType) {
    return std::make_shared<SLComposeViewController>(serviceType);
}

bool SLComposeViewController::isAvailableForServiceType(const std::string& serviceType) {
    auto availability = InstanceOwner::shared<SLComposeViewController::ComposeAvailability>();
    std::lock_guard lock(availability->mutex);
    return availability->services.count(serviceType) != 0;
}

void SLComposeViewController::setAvailableForServiceType(const std::string& serviceType, bool available) {
    auto availability = InstanceOwner::shared<SLComposeViewController::ComposeAvailability>();
    std::lock_guard lock(availability->mutex);
    if (available) {
        availability->services.insert(serviceType);
    } else {
        availability->services.erase(serviceType);
    }
}

bool SLComposeViewController::setInitialText(const std::string& text) {
    // Replaces any earlier text; an empty one is accepted too.
    text_ = text;
    return true;
}

bool SLComposeViewController::addImage(std::shared_ptr<UIImage> image) {
    // Refusing null here means users of images() never meet an empty pointer.
    if (!image) return false;
    images_.push_back(std::move(image));
    return true;
}

bool SLComposeViewController::addURL(const std::string& url) {
    if (url.empty()) return false;
    urls_.push_back(url);
    return true;
}

void SLComposeViewController::post() { finish(Result::done); }
void SLComposeViewController::cancel() { finish(Result::cancelled); }

void SLComposeViewController::finish(Result result) {
    auto keep = shared_from_this();
    // The handler is moved to a local before it is called, so it can set a new handler without
    // destroying the function that is running. The reference above does the same for the sheet,
    // which the handler may release.
    if (auto completion = std::move(completion_)) completion(result);
}

void SLComposeViewController::viewDidLoad() {
    UIViewController::viewDidLoad();
    auto screen = view();
    screen->setBackgroundColor(Color::whiteColor());
    // The next free height, moved on by each label and button. With two addresses the labels stand
    // at 20, 60, 100 and 140, and the buttons at 180 and 230.
    double y = 20;
    auto addLine = [&](const std::string& text) {
        auto label = std::make_shared<UILabel>(Rect(10, y, 300, 30));
        label->setText(text);
        screen->addSubview(label);
        y += 40;
    };
    // Any service type other than Twitter's gets the Facebook heading.
    addLine(serviceType_ == SLServiceTypeTwitter ? "Post to Twitter" : "Post to Facebook");
    addLine(text_);
    for (const auto& url : urls_) addLine(url);
    // Weak, because the sheet owns the view that holds the buttons, and a strong pointer in their
    // actions would close a cycle.
    std::weak_ptr<UIViewController> weak = shared_from_this();
    for (const char* title : {"Post", "Cancel"}) {
        auto button = std::make_shared<UIButton>(Rect(10, y, 300, 40));
        button->setTitleForState(std::string(title), UIControlStateNormal);
        // Worked out per button and captured by value, so each action keeps its own choice after
        // the loop ends.
        const bool posts = std::string(title) == "Post";
        button->addAction(
            [weak, posts](UIControl&) {
                auto self = std::dynamic_pointer_cast<SLComposeViewController>(weak.lock());
                if (!self) return;
                if (posts) {
                    self->post();
                } else {
                    self->cancel();
                }
            },
            UIControlEventTouchUpInside, this);
        screen->addSubview(button);
        y += 50;
    }
}

}  // namespace platform
