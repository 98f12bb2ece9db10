#pragma once
#include <memory>
#include <string>
#include <vector>

#include "platform/imaging/Geometry.h"
#include "platform/ui/DialogView.h"

namespace platform {

class UIDocumentInteractionController;
class UIView;

// What the open-in menu tells its delegate; every operation is optional.
class UIDocumentInteractionControllerDelegate {
public:
    virtual ~UIDocumentInteractionControllerDelegate() = default;
    virtual void documentInteractionControllerWillBeginSendingToApplication(UIDocumentInteractionController&,
                                                                         const std::string& /*application*/) {}
    virtual void documentInteractionControllerDidEndSendingToApplication(UIDocumentInteractionController&,
                                                                       const std::string& /*application*/) {}
    virtual void documentInteractionControllerDidDismissOpenInMenu(UIDocumentInteractionController&) {}
};

// The open-in menu for one file: the other applications of the device that
// open its kind (by extension), one button each, and Cancel, shown in the
// dialog layer. A chosen application gets the file: will-begin, the file
// handed over, did-end, then the menu closes with did-dismiss. The file's URL
// is its local path and may be replaced while no menu is up.
//
// The device's applications are registered with their extensions (by tests;
// the executable registers those its setting names, none by default). Every
// file handed over is recorded. Main thread.
class UIDocumentInteractionController : public std::enable_shared_from_this<UIDocumentInteractionController> {
public:
    // The device's applications and what they were handed, held by the current owner.
    struct OpenInApplications;
    struct Application {
        std::string name;
        std::vector<std::string> extensions;  // lower case, without the point
    };
    struct Handover {
        std::string application;
        std::string path;
    };

    static std::shared_ptr<UIDocumentInteractionController> interactionControllerWithURL(std::string path);
    ~UIDocumentInteractionController();

    const std::string& URL() const { return url_; }
    void setURL(std::string path) { url_ = std::move(path); }
    std::shared_ptr<UIDocumentInteractionControllerDelegate> delegate() const { return delegate_.lock(); }
    void setDelegate(std::weak_ptr<UIDocumentInteractionControllerDelegate> delegate) { delegate_ = std::move(delegate); }

    // Shows the menu pointing at the rectangle of the view; false, and no
    // menu, when no application opens the file.
    bool presentOpenInMenuFromRectInViewAnimated(const Rect& rect, const std::shared_ptr<UIView>& view, bool animated);
    // Closes the menu if it is up (did-dismiss follows).
    void dismissMenuAnimated(bool animated);
    bool isMenuVisible() const;
    // Where the menu was last presented from.
    Rect presentedRect() const { return presentedRect_; }
    std::shared_ptr<UIView> presentedInView() const { return presentedInView_.lock(); }
    // A finger on the application's button; false when the menu is not up or
    // does not offer it.
    bool chooseApplication(const std::string& name);

    // The device's applications.
    static void registerApplication(Application application);
    static void unregisterAllApplications();
    // "Name:ext,ext;Name:ext": registers each; false (and nothing
    // registered) when an entry is not of that form.
    static bool registerApplicationsFromSetting(const std::string& setting);
    // The names of the applications that open the file, in registration order.
    static std::vector<std::string> applicationsForFile(const std::string& path);
    // Every file handed over so far, oldest first.
    static std::vector<Handover> handovers();

private:
    class Menu;
    friend class Menu;
    void menuClicked(int64_t index);
    void menuDismissed();

    std::string url_;
    std::weak_ptr<UIDocumentInteractionControllerDelegate> delegate_;
    std::shared_ptr<Menu> menu_;
    Rect presentedRect_;
    std::weak_ptr<UIView> presentedInView_;
};

}  // namespace platform
