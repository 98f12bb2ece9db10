#pragma once
#include <memory>
#include <string>

#include "platform/imaging/Geometry.h"
#include "platform/ui/UIDocumentInteractionController.h"
#include "platform/ui/UIViewController.h"

// Shows the open-in menu (another application opens the file) for one file
// at a time, keeping the menu's controller alive and reusing it, and sorts
// the URLs handed to the application by their scheme. A screen makes one
// helper, keeps it, gives it the controller to present over, its delegate
// and the area to point at, then asks for the menu; on success the helper
// becomes the current one, which the application closes when a URL arrives
// or it goes to the background behind the passcode lock. Main thread.
class TARNOpenIn : public std::enable_shared_from_this<TARNOpenIn> {
public:
    // The hand-over in progress, held by the current owner.
    struct CurrentOpenIn;
    // What assertOpenInType answers.
    static constexpr int kOpenInTypeOther = 0;
    static constexpr int kOpenInTypeSiblingDropbox = 1;
    static constexpr int kOpenInTypeSiblingApplication = 2;
    static constexpr int kOpenInTypeFile = 3;
    static constexpr const char* kSiblingSchemePrefix = "TarnwellAppsReciever";

    TARNOpenIn() = default;
    // Clears the controller's delegate, then closes the menu, animated.
    virtual ~TARNOpenIn();
    TARNOpenIn(const TARNOpenIn&) = delete;
    TARNOpenIn& operator=(const TARNOpenIn&) = delete;

    void SetmyParentViewController(std::shared_ptr<platform::UIViewController> parent);
    void SetmyParentViewControllerDelegate(
        std::shared_ptr<platform::UIViewController> parent,
        std::weak_ptr<platform::UIDocumentInteractionControllerDelegate> delegate);
    void setViewRect(const platform::Rect& rect) { viewRect_ = rect; }
    const platform::Rect& viewRect() const { return viewRect_; }

    // Shows the menu for the file from the area in the parent's view; false,
    // and no menu, when no application opens it.
    bool SelectAppToOpenFile(const std::string& path);
    void dismissMenuAnimate(bool animated);
    // The menu's controller, made by the first SelectAppToOpenFile.
    const std::shared_ptr<platform::UIDocumentInteractionController>& pDocInteractCtrl() const {
        return pDocInteractCtrl_;
    }

    // The kind of a URL by the text before its first "://", compared
    // exactly: "file" 3; "db-" and a configured Dropbox key of the maker's
    // other applications 1; "TarnwellAppsReciever" and a configured name of
    // one of them 2; anything else, and no "://", 0. The keys and names are
    // the running application's settings.
    static int assertOpenInType(const std::string& url);

    // The helper whose menu was shown last, held weakly for the application.
    static void setCurrentOpenIn(const std::shared_ptr<TARNOpenIn>& helper);
    static std::shared_ptr<TARNOpenIn> currentOpenIn();

private:
    std::shared_ptr<platform::UIDocumentInteractionController> pDocInteractCtrl_;
    // Weak: the screens that keep a helper give it their own navigation
    // controller, which holds them, so a strong reference would keep both
    // alive (with their notification observers) after they closed.
    std::weak_ptr<platform::UIViewController> pmyParentViewController_;
    platform::Rect viewRect_;
    std::weak_ptr<platform::UIDocumentInteractionControllerDelegate> documentDelegate_;
};
