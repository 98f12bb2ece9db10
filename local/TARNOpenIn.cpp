/*
 * Presents the open-in menu for a file and classifies incoming URLs by scheme. The parent and the
 * area should be set before the menu is asked for, because SelectAppToOpenFile reads them at that
 * moment; it makes the menu's controller once and afterwards only changes its URL. Separately, one
 * shared record points weakly at the current helper, so the application can reach it without
 * keeping it alive.
 */
#include "local/TARNOpenIn.h"

#include <algorithm>

#include "platform/services/InstanceOwner.h"
#include "platform/services/MainThread.h"
#include "shell/CAppDelegate.h"

using platform::UIDocumentInteractionController;

struct TARNOpenIn::CurrentOpenIn {
    std::weak_ptr<TARNOpenIn> helper;
};

namespace {

bool holds(const std::vector<std::string>& list, const std::string& text) {
    return std::find(list.begin(), list.end(), text) != list.end();
}
}  // namespace

TARNOpenIn::~TARNOpenIn() {
    if (!pDocInteractCtrl_) return;
    // Cleared first, so that the closing does not call back into a delegate while the helper is
    // being destroyed.
    pDocInteractCtrl_->setDelegate({});
    pDocInteractCtrl_->dismissMenuAnimated(true);
}

void TARNOpenIn::SetmyParentViewController(std::shared_ptr<platform::UIViewController> parent) {
    QUILL_MAIN_THREAD("TARNOpenIn");
    pmyParentViewController_ = std::move(parent);
}

void TARNOpenIn::SetmyParentViewControllerDelegate(
    std::shared_ptr<platform::UIViewController> parent,
    std::weak_ptr<platform::UIDocumentInteractionControllerDelegate> delegate) {
    QUILL_MAIN_THREAD("TARNOpenIn");
    // Unlike SetmyParentViewController, which leaves an earlier delegate in place, this replaces
    // both.
    pmyParentViewController_ = std::move(parent);
    documentDelegate_ = std::move(delegate);
}

bool TARNOpenIn::SelectAppToOpenFile(const std::string& path) {
    QUILL_MAIN_THREAD("TARNOpenIn");
    if (pDocInteractCtrl_) {
        pDocInteractCtrl_->setURL(path);
    } else {
        pDocInteractCtrl_ = UIDocumentInteractionController::interactionControllerWithURL(path);
        pDocInteractCtrl_->setDelegate({});
    }
    if (auto delegate = documentDelegate_.lock()) pDocInteractCtrl_->setDelegate(delegate);
    auto parent = pmyParentViewController_.lock();
    auto view = parent ? parent->view() : nullptr;
    return pDocInteractCtrl_->presentOpenInMenuFromRectInViewAnimated(viewRect_, view, true);
}

void TARNOpenIn::dismissMenuAnimate(bool animated) {
    QUILL_MAIN_THREAD("TARNOpenIn");
    if (pDocInteractCtrl_) pDocInteractCtrl_->dismissMenuAnimated(animated);
}

int TARNOpenIn::assertOpenInType(const std::string& url) {
    const size_t separator = url.find("://");
    if (separator == std::string::npos) return kOpenInTypeOther;
    const std::string scheme = url.substr(0, separator);
    // Decided before the application delegate is needed, so file URLs are recognised even when
    // there is none.
    if (scheme == "file") return kOpenInTypeFile;
    auto delegate = CAppDelegate::sharedAppDelegate();
    if (!delegate) return kOpenInTypeOther;
    const CAppConfiguration& configuration = delegate->configuration();
    if (scheme.starts_with("db-") && holds(configuration.siblingDropboxKeys, scheme.substr(3))) {
        return kOpenInTypeSiblingDropbox;
    }
    const std::string prefix = kSiblingSchemePrefix;
    // With the scheme "TarnwellAppsRecieverNotes", the name checked is "Notes".
    if (scheme.starts_with(prefix) && configuration.isSiblingApplicationScheme(scheme.substr(prefix.size()))) {
        return kOpenInTypeSiblingApplication;
    }
    return kOpenInTypeOther;
}

void TARNOpenIn::setCurrentOpenIn(const std::shared_ptr<TARNOpenIn>& helper) {
    // A null helper clears the current one.
    platform::InstanceOwner::shared<TARNOpenIn::CurrentOpenIn>()->helper = helper;
}

std::shared_ptr<TARNOpenIn> TARNOpenIn::currentOpenIn() {
    auto current = platform::InstanceOwner::installed<TARNOpenIn::CurrentOpenIn>();
    return current ? current->helper.lock() : nullptr;
}
