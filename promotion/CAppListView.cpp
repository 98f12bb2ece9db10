/*
 * Shows a column of buttons for sibling applications. A tap first tries to open the application;
 * if that fails, an alert offers to install it, and a yes leads to its store page. The button's
 * tag travels with the alert and links the answer back to the entry in kButtons.
 */
#include "promotion/CAppListView.h"

#include "platform/services/Bundle.h"
#include "platform/services/MainThread.h"
#include "platform/ui/UIButton.h"
#include "platform/ui/UILog.h"
#include "platform/ui/ViewInterfaceFile.h"
#include "promotion/Obj_StoreProduct_Caller.h"
#include "promotion/TARNOpenApp.h"
#include "shell/CAlertViewManager.h"
#include "shell/CAppDelegate.h"
#include "shell/CFrameworkViewController.h"

using namespace platform;

namespace {
std::string appListLocalized(const char* key) { return Bundle::mainBundle().localizedString(key); }
constexpr double kAppButtonHeight = 60;
}  // namespace

CAppListView::CAppListView() : UIView(Rect(0, 0, 200, kAppButtonHeight * kButtonCount)) {}

void CAppListView::registerInterfaceFile() {
    // The buttons are added here and not in the constructor, because addButtons calls
    // shared_from_this, which needs a shared_ptr that already owns the view.
    ViewInterfaceFile::registerOnce(kInterfaceFile, [] {
        auto view = std::make_shared<CAppListView>();
        view->addButtons();
        return view;
    });
}

std::shared_ptr<CAppListView> CAppListView::allocWithAppListOwner(const InterfaceFileOwner& owner) {
    registerInterfaceFile();
    auto view = InterfaceFile::firstObjectOfClass<CAppListView>(kInterfaceFile, owner);
    // The fallback is a view without buttons, so callers get an object even when the interface
    // file yields none.
    return view ? view : std::make_shared<CAppListView>();
}

std::string CAppListView::buttonTitle(size_t button) {
    auto delegate = CAppDelegate::sharedAppDelegate();
    if (delegate && button < kButtonCount) {
        const auto& names = delegate->configuration().siblingApplicationNames;
        // Names are indexed by the button's entry value, not by its position in the column.
        const auto entry = static_cast<size_t>(kButtons[button].entry);
        if (entry < names.size()) return names[entry];
    }
    // Used without a delegate or when the name list is too short; counting starts at 1, so button
    // 0 becomes "Application 1".
    return "Application " + std::to_string(button + 1);
}

void CAppListView::addButtons() {
    std::weak_ptr<UIView> weak = shared_from_this();
    for (size_t i = 0; i < kButtonCount; ++i) {
        auto button = std::make_shared<UIButton>(Rect(0, kAppButtonHeight * static_cast<double>(i), 200, kAppButtonHeight));
        button->setTitleForState(buttonTitle(i), UIControlStateNormal);
        button->setTag(kButtons[i].tag);
        button->addAction(
            [weak, i](UIControl&) {
                // The view owns the button and the button owns this action, so a strong pointer
                // here would keep both alive for good.
                if (auto self = std::dynamic_pointer_cast<CAppListView>(weak.lock())) self->applicationButtonTapped(i);
            },
            UIControlEventTouchUpInside, this);
        addSubview(button);
    }
}

void CAppListView::applicationButtonTapped(size_t button) {
    QUILL_MAIN_THREAD("CAppListView");
    if (button >= kButtonCount) return;
    if (TARNOpenApp::openTARNApps(kButtons[button].entry)) return;
    auto self = std::dynamic_pointer_cast<CAppListView>(shared_from_this());
    auto alert = std::make_shared<UIAlertView>(appListLocalized("Alert_Title_Info_Key"),
                                               appListLocalized("Recommend_InstallApp_Key"),
                                               std::weak_ptr<UIAlertViewDelegate>(self),
                                               appListLocalized("Alert_Button_No_Key"),
                                               std::vector<std::string>{appListLocalized("Alert_Button_Yes_Key")});
    // The tag is all that tells the click handler which application the alert was about.
    alert->setTag(kButtons[button].tag);
    CAlertViewManager::sharedInstance()->registration(alert);
}

void CAppListView::alertViewClickedButtonAtIndex(UIAlertView& alert, int64_t index) {
    QUILL_MAIN_THREAD("CAppListView");
    // Index 0 is the cancel button, here "no"; the single further button, "yes", is 1.
    if (index != 1) return;
    for (const auto& button : kButtons) {
        if (button.tag == alert.tag()) {
            openStoreProduct(storeLinkForTag(button.tag));
            return;
        }
    }
}

std::string CAppListView::storeLinkForTag(int64_t tag) {
    auto delegate = CAppDelegate::sharedAppDelegate();
    if (!delegate) return {};
    const auto& links = delegate->configuration().siblingStoreLinks;
    for (size_t i = 0; i < kButtonCount; ++i) {
        // Store links follow the order of kButtons, unlike the names, so reordering the buttons
        // means reordering the configured links. A list that is too short gives an empty link,
        // which openStoreProduct answers with a warning.
        if (kButtons[i].tag == tag) return i < links.size() ? links[i] : std::string();
    }
    return {};
}

void CAppListView::openStoreProduct(const std::string& link) {
    QUILL_MAIN_THREAD("CAppListView");
    if (link.empty()) {
        UILog::warn("no store page is configured for this application (QUILLMERE_SIBLING_STORE_URLS)");
        return;
    }
    auto delegate = CAppDelegate::sharedAppDelegate();
    Obj_StoreProduct_Caller::sharedInstance()->showStoreProductBaseVC(link, delegate ? delegate->cframework() : nullptr);
}
