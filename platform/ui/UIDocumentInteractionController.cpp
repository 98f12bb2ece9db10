/*
 * Runs the open-in menu and keeps the registry behind it. Presenting looks up the applications
 * registered for the file's extension and builds a dialog with a button for each; the dialog
 * reports back through a weak pointer, first the click, which records the handover between two
 * delegate calls, then the dismissal, which drops the menu. The registry and the record of
 * handovers live in one store shared by all controllers, so they outlast any single menu.
 */
#include "platform/ui/UIDocumentInteractionController.h"

#include <algorithm>

#include "platform/services/InstanceOwner.h"
#include "platform/services/TextUtils.h"
#include "platform/ui/UIView.h"

namespace platform {

// The device's applications and what they were handed.
struct UIDocumentInteractionController::OpenInApplications {
    std::vector<UIDocumentInteractionController::Application> applications;
    // Grows by one entry per chosen application; clearing the registered applications leaves it as
    // it is.
    std::vector<UIDocumentInteractionController::Handover> handovers;
};

namespace {

// Asked for on each use rather than cached, so callers reach the store of whichever owner is
// current.
std::shared_ptr<UIDocumentInteractionController::OpenInApplications> openInApplications() { return InstanceOwner::shared<UIDocumentInteractionController::OpenInApplications>(); }

// Plain ASCII ranges keep the answer independent of the locale, and the point is refused, so "pdf"
// passes and ".pdf" does not.
bool isExtensionCharacter(char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9');
}

// Gives one part more than there are separators, keeping empty ones: "a,,b" gives "a", "" and "b",
// and an empty text gives one empty part. Callers rely on this to notice stray separators.
std::vector<std::string> split(const std::string& text, char separator) {
    std::vector<std::string> parts;
    size_t start = 0;
    while (true) {
        const size_t end = text.find(separator, start);
        parts.push_back(text.substr(start, end == std::string::npos ? std::string::npos : end - start));
        if (end == std::string::npos) return parts;
        start = end + 1;
    }
}
}  // namespace

// The menu on screen: the applications' buttons, then Cancel.
class UIDocumentInteractionController::Menu : public DialogView {
public:
    // The controller owns the menu, so the pointer back is weak; a shared one would keep both
    // alive for ever.
    explicit Menu(std::weak_ptr<UIDocumentInteractionController> owner) : owner_(std::move(owner)) {}

protected:
    void sendClicked(int64_t index) override {
        if (auto owner = owner_.lock()) owner->menuClicked(index);
    }
    void sendDidDismiss(int64_t) override {
        if (auto owner = owner_.lock()) owner->menuDismissed();
    }

private:
    std::weak_ptr<UIDocumentInteractionController> owner_;
};

std::shared_ptr<UIDocumentInteractionController> UIDocumentInteractionController::interactionControllerWithURL(
    std::string path) {
    // Must be owned by a shared pointer: the menu takes a weak pointer to it, and the callbacks
    // call shared_from_this.
    auto controller = std::make_shared<UIDocumentInteractionController>();
    controller->url_ = std::move(path);
    return controller;
}

// The menu's weak pointer to this object has already expired here, so the dismissal reaches
// neither menuClicked nor menuDismissed, and no delegate is called.
UIDocumentInteractionController::~UIDocumentInteractionController() {
    // The menu cannot outlive what it offers; it tells nobody.
    if (menu_) menu_->dismissWithClickedButtonIndex(menu_->cancelButtonIndex(), false);
}

bool UIDocumentInteractionController::presentOpenInMenuFromRectInViewAnimated(const Rect& rect,
                                                                            const std::shared_ptr<UIView>& view,
                                                                            bool) {
    // A menu already up stays as it is, with its old rectangle, view and buttons, and counts as
    // success.
    if (isMenuVisible()) return true;
    // Looked up before anything is changed, so a refusal leaves the last presented place
    // untouched.
    const auto names = applicationsForFile(url_);
    if (names.empty()) return false;
    presentedRect_ = rect;
    presentedInView_ = view;
    menu_ = std::make_shared<Menu>(weak_from_this());
    menu_->setTitle(TextUtils::lastPathComponent(url_));
    for (const auto& name : names) menu_->addButtonWithTitle(name);
    // Added last, so the applications take the indices before it. The stored index is how
    // menuClicked tells Cancel from an application.
    menu_->setCancelButtonIndex(menu_->addButtonWithTitle("Cancel"));
    menu_->show();
    return true;
}

void UIDocumentInteractionController::dismissMenuAnimated(bool animated) {
    if (menu_) menu_->dismissWithClickedButtonIndex(menu_->cancelButtonIndex(), animated);
}

bool UIDocumentInteractionController::isMenuVisible() const { return menu_ && menu_->isVisible(); }

bool UIDocumentInteractionController::chooseApplication(const std::string& name) {
    // Cancel is a button of the same menu, so a press by title would find it and report a choice
    // that hands nothing over.
    if (!isMenuVisible() || name == "Cancel") return false;
    return menu_->pressButtonWithTitle(name);
}

void UIDocumentInteractionController::menuClicked(int64_t index) {
    if (!menu_ || index == menu_->cancelButtonIndex()) return;
    // A delegate may drop the last reference to the controller during these calls.
    auto keep = shared_from_this();
    // Copied before the delegate is called, because the delegate may close the menu and so reset
    // menu_.
    const std::string application = menu_->buttonTitleAtIndex(index);
    if (auto d = delegate()) d->documentInteractionControllerWillBeginSendingToApplication(*this, application);
    // The path is read after will-begin, so a URL the delegate sets there is the one recorded. The
    // delegate is fetched anew afterwards, since it may have been replaced or released.
    openInApplications()->handovers.push_back({application, url_});
    if (auto d = delegate()) d->documentInteractionControllerDidEndSendingToApplication(*this, application);
}

void UIDocumentInteractionController::menuDismissed() {
    auto keep = shared_from_this();
    // Reset before the delegate is told, so it can present a new menu from the callback without
    // that one being thrown away here.
    menu_.reset();
    if (auto d = delegate()) d->documentInteractionControllerDidDismissOpenInMenu(*this);
}

void UIDocumentInteractionController::registerApplication(Application application) {
    // Lookup lowercases the file's extension and compares exactly, so the registered ones must be
    // lower case too: "PDF" is stored as "pdf".
    for (auto& extension : application.extensions) extension = TextUtils::asciiLowercase(extension);
    openInApplications()->applications.push_back(std::move(application));
}

void UIDocumentInteractionController::unregisterAllApplications() { openInApplications()->applications.clear(); }

bool UIDocumentInteractionController::registerApplicationsFromSetting(const std::string& setting) {
    // Entries are gathered here and registered only once the whole setting has parsed, so a bad
    // last entry leaves the registry unchanged.
    std::vector<Application> parsed;
    for (const auto& entry : split(setting, ';')) {
        const size_t colon = entry.find(':');
        // Refuses an entry without a colon or without a name. An empty setting, or one ending in
        // ';', yields an empty entry and so fails here.
        if (colon == std::string::npos || colon == 0) return false;
        // The name check takes bytes as unsigned, so the bytes of UTF-8 letters, 0x80 and above,
        // are allowed.
        Application application{entry.substr(0, colon), {}};
        // A name is shown as a button: no control characters.
        if (!std::all_of(application.name.begin(), application.name.end(),
                         [](unsigned char c) { return c >= ' ' && c != 0x7f; })) {
            return false;
        }
        for (const auto& extension : split(entry.substr(colon + 1), ',')) {
            // "Name:" with nothing after the colon gives one empty extension and is refused, as is
            // "Name:txt,". A second colon fails the character test.
            if (extension.empty() || !std::all_of(extension.begin(), extension.end(), isExtensionCharacter)) return false;
            application.extensions.push_back(extension);
        }
        parsed.push_back(std::move(application));
    }
    for (auto& application : parsed) registerApplication(std::move(application));
    return true;
}

std::vector<std::string> UIDocumentInteractionController::applicationsForFile(const std::string& path) {
    const std::string extension = TextUtils::asciiLowercase(TextUtils::pathExtension(path));
    std::vector<std::string> names;
    // A file without an extension matches nothing, so no menu is offered for it.
    if (extension.empty()) return names;
    for (const auto& application : openInApplications()->applications) {
        const auto& list = application.extensions;
        // An application is named once even if it lists the extension twice, but two registrations
        // under one name give two entries.
        if (std::find(list.begin(), list.end(), extension) != list.end()) names.push_back(application.name);
    }
    return names;
}

std::vector<UIDocumentInteractionController::Handover> UIDocumentInteractionController::handovers() {
    return openInApplications()->handovers;
}

}  // namespace platform
