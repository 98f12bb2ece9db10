#pragma once
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "platform/imaging/UIImage.h"
#include "platform/ui/UIViewController.h"

namespace platform {

// The services a compose sheet posts to.
inline constexpr const char* SLServiceTypeFacebook = "SLServiceTypeFacebook";
inline constexpr const char* SLServiceTypeTwitter = "SLServiceTypeTwitter";

// A social network's compose sheet: a post of a text, pictures and web
// addresses for one service. Whether the device has an account of the
// service is a switch of the running application (tests set it; no service
// is available by default). Post and Cancel stand for the user's choice and
// tell the completion.
class SLComposeViewController : public UIViewController {
public:
    // Which services can post, held by the current owner.
    struct ComposeAvailability;
    enum class Result { cancelled = 0, done = 1 };
    using Completion = std::function<void(Result)>;

    explicit SLComposeViewController(std::string serviceType);
    static std::shared_ptr<SLComposeViewController> composeViewControllerForServiceType(const std::string& serviceType);
    static bool isAvailableForServiceType(const std::string& serviceType);
    static void setAvailableForServiceType(const std::string& serviceType, bool available);

    const std::string& serviceType() const { return serviceType_; }
    bool setInitialText(const std::string& text);
    const std::string& initialText() const { return text_; }
    bool addImage(std::shared_ptr<UIImage> image);
    const std::vector<std::shared_ptr<UIImage>>& images() const { return images_; }
    bool addURL(const std::string& url);
    const std::vector<std::string>& urls() const { return urls_; }
    void setCompletionHandler(Completion completion) { completion_ = std::move(completion); }

    // The user posts or cancels: the completion learns which.
    void post();
    void cancel();

    std::string debugName() const override { return "compose sheet"; }

protected:
    void viewDidLoad() override;

private:
    void finish(Result result);

    std::string serviceType_;
    std::string text_;
    std::vector<std::shared_ptr<UIImage>> images_;
    std::vector<std::string> urls_;
    Completion completion_;
};

}  // namespace platform
