/*
 * Every control reports back to the screen, which writes the event into the status label, so a
 * test learns what happened last from one line. viewDidLoad builds the button and the labels;
 * viewWillAppear adds the toolbar and the strip, which need a CNavigationController around the
 * screen. The screen passes itself as target and delegate through self(), so a shared_ptr must own
 * it before its view loads.
 */
#pragma once
// A demo screen for the shell tests: what a browser puts around itself, on
// one screen. A button that hands two alerts to the alert register, a
// scrolling label, a toolbar with a one-look and a two-look item in the
// navigation controller's holder, the transfer strip, and a status label that
// says what the screen was last told.
#include <memory>
#include <string>

#include "platform/ui/UIAlertView.h"
#include "platform/ui/UIButton.h"
#include "platform/ui/UILabel.h"
#include "shell/CAlertViewManager.h"
#include "shell/CNavigationController.h"
#include "shell/CScrollLabel.h"
#include "shell/CToolBarControl.h"

namespace quilltest {

class ShellDemoScreen : public platform::UIViewController,
                        public CNavigationControlerDelegate,
                        public CToolBarItemDelegate,
                        public CScrollLabelDelegate,
                        public platform::UIAlertViewDelegate {
public:
    static constexpr uint64_t kUploadTag = 1;
    static constexpr uint64_t kSelectTag = 2;
    // Marks the alerts made here, so the alert callback can pass over others.
    static constexpr int64_t kNoticeAlertTag = 2012082001;

    ShellDemoScreen() { setTitle(std::string("Demo")); }

    void viewDidLoad() override {
        using namespace platform;
        auto v = view();
        auto twoAlerts = std::make_shared<UIButton>(Rect(10, 60, 200, 40));
        twoAlerts->setTitleForState("Two alerts", UIControlStateNormal);
        twoAlerts->addTarget(self(), &ShellDemoScreen::registerTwoAlerts, UIControlEventTouchUpInside);
        v->addSubview(twoAlerts);
        scrollLabel = CScrollLabel::initWithFrame(Rect(10, 110, 200, 30));
        scrollLabel->setLableDelegate(self());
        v->addSubview(scrollLabel);
        // The console's finger lands on a label's centre, so the demo's text
        // fits its room.
        scrollLabel->reFrameWithText(Rect(10, 110, 200, 30), std::string("server-notes.txt"));
        status = std::make_shared<UILabel>(Rect(10, 150, 300, 30));
        // Starts with the same "Last: " that setStatus writes, so the line has one form from the
        // beginning.
        status->setText("Last: nothing");
        v->addSubview(status);
    }

    void viewWillAppear(bool) override {
        auto navigation = std::dynamic_pointer_cast<CNavigationController>(navigationController());
        // Outside a CNavigationController there is no holder, and the screen appears without
        // toolbar or strip.
        if (!navigation) return;
        // Asked for before the holder is fetched, because the toolbar takes its width from that
        // holder.
        navigation->useToolbarBanner();
        auto holder = navigation->toolbarBannerView();
        toolbar = CToolBarControl::initWithFrame(platform::Rect(0, 0, holder->frame().width(), 50));
        auto upload = toolbar->addToolBarItem();
        // Each addToolItemConfig call adds one look: Upload gets a single one, Select gets
        // "Select" as look 0 and "Deselect" as look 1.
        fillLook(*upload->addToolItemConfig(), "Upload");
        auto select = toolbar->addToolBarItem();
        fillLook(*select->addToolItemConfig(), "Select");
        fillLook(*select->addToolItemConfig(), "Deselect");
        for (auto& [item, tag] : {std::pair{upload, kUploadTag}, std::pair{select, kSelectTag}}) {
            item->itemEnable(true);
            item->setItemTag(tag);
            item->setDelegate(self());
        }
        holder->addSubview(toolbar);
        navigation->showProgressView();
    }

    void updateFrame() override {
        ++updateFrames;
        if (auto navigation = std::dynamic_pointer_cast<CNavigationController>(navigationController())) {
            // The margin is the height of the toolbar's holder, so the strip sits above the
            // toolbar and does not cover it.
            navigation->showProgressViewAtBottomMargin(CNavigationController::kHolderHeight);
        }
    }

    void didItemClicked(CToolBarItem& item) override {
        // The index is read after the item has changed its look, so the first tap on Select
        // reports "Select (look 1)" while Upload reports look 0.
        setStatus((item.itemTag() == kUploadTag ? "Upload" : "Select") + std::string(" (look ") +
                  std::to_string(item.currentConfigIndex()) + ")");
    }

    void scroolLabelTaped(CScrollLabel&) override { setStatus("label tapped"); }

    void alertViewClickedButtonAtIndex(platform::UIAlertView& alert, int64_t index) override {
        if (alert.tag() != kNoticeAlertTag) return;
        // Both alerts carry the same tag, so the text registered with the alert tells which one
        // was answered, as in "First notice answered 0"; an object without text shows as "?".
        auto object = CAlertViewManager::sharedInstance()->getUserObjectByAlert(&alert);
        setStatus(object.text().value_or("?") + " answered " + std::to_string(index));
    }

    void registerTwoAlerts(platform::UIControl&) {
        // Both are handed over in one touch and neither is shown from here; the register decides
        // when each comes up.
        for (const char* kind : {"First notice", "Second notice"}) {
            auto alert = std::make_shared<platform::UIAlertView>(kind, "From the demo screen.", self(),
                                                                 std::string("OK"));
            alert->setTag(kNoticeAlertTag);
            CAlertViewManager::sharedInstance()->registrationUserObject(alert, std::string(kind));
        }
    }

    std::shared_ptr<CScrollLabel> scrollLabel;
    std::shared_ptr<platform::UILabel> status;
    std::shared_ptr<CToolBarControl> toolbar;
    int updateFrames = 0;

private:
    // Not for use in the constructor: shared_from_this throws until a shared_ptr owns the screen.
    std::shared_ptr<ShellDemoScreen> self() { return std::static_pointer_cast<ShellDemoScreen>(shared_from_this()); }
    // Needs the label that viewDidLoad makes, so nothing may report before the view is loaded.
    void setStatus(const std::string& text) { status->setText("Last: " + text); }
    static void fillLook(CToolBarItemConfig& look, const std::string& caption) {
        // Both states use the same image and caption, for example "toolbar_Upload" and "Upload",
        // and differ only in colour.
        look.configSelectImageLabelColor("toolbar_" + caption, caption, platform::Color::grayColor());
        look.configUnSelectImageLabelColor("toolbar_" + caption, caption, platform::Color::whiteColor());
    }
};

}  // namespace quilltest
