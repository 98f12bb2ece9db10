/*
 * Builds a narrow column of icon buttons in code and turns taps on them into screens shown through
 * the framework controller. Pressing a button swaps its picture, and releasing it restores the
 * picture, inside or outside; only a release inside goes on to act. Home and info share one enable
 * flag, which is checked at each tap. A notification carrying a file path stores a browser and
 * sets autoEnterMode_, then takes the same way home as the home button: goHomeStart clears what is
 * presented, and backToHome pops the stack and pushes the browser. The interface file has to be
 * registered before the column's view loads.
 */
#include "shell/CLeftToolbarViewController.h"

#include "platform/services/Bundle.h"
#include "platform/services/Device.h"
#include "platform/services/NotificationCenter.h"
#include "platform/services/RunLoop.h"
#include "platform/services/UserDefaults.h"
#include "platform/ui/InterfaceFile.h"
#include "platform/ui/UIAlertController.h"
#include "platform/ui/UIButton.h"
#include "platform/imaging/UIImage.h"
#include "platform/ui/UILog.h"
#include "platform/ui/UINavigationController.h"
#include "shell/CAppDelegate.h"
#include "shell/CFrameworkViewController.h"
#include "shell/CNavigationController.h"
#include "shell/CRecommendation.h"
#include "shell/CRootViewController.h"
#include "shell/CSettingViewController.h"

using platform::Rect;
using platform::UIControl;
using platform::UIImage;
using platform::UIViewController;

namespace {
// Image names for a button at rest and under the finger. The table below is indexed by the Button
// enum, so both must keep the same order and length.
struct Pictures {
    const char* normal;
    const char* pressed;
};
// By button, in the column's order: home, progress, settings, recommend, info.
constexpr Pictures kPictures[] = {
    {"home_icon_ipad", "home_icon_ipad_c"},           {"progress_icon_ipad", "progress_icon_ipad_c"},
    {"setting_icon_ipad", "setting_icon_ipad_c"},     {"recommend_icon_ipad", "recommend_icon_ipad_c"},
    {"info_icon_ipad", "info_icon_ipad_c"},
};

std::string leftToolbarLocalized(const char* key) { return platform::Bundle::mainBundle().localizedString(key); }

// Null when there is no application delegate or it has no framework controller yet, so callers
// check the result at every use.
std::shared_ptr<CFrameworkViewController> leftToolbarFramework() {
    auto delegate = CAppDelegate::sharedAppDelegate();
    return delegate ? delegate->cframework() : nullptr;
}

// Wraps the screen in a new navigation controller (style 0) and has the
// leftToolbarFramework controller present it as a form sheet, animated.
void presentAsFormSheet(const std::shared_ptr<UIViewController>& screen) {
    auto f = leftToolbarFramework();
    if (!screen || !f) return;
    auto navigation = CNavigationController::initWithRootViewControllerNavigationStyle(screen, 0);
    // The style goes on the navigation controller, not the screen inside it, because that is the
    // controller being presented, and it must be set before presenting.
    navigation->setModalPresentationStyle(platform::UIModalPresentationStyle::FormSheet);
    f->presentViewController(navigation, true);
}
}  // namespace

// The column's interface file: the badge and home and progress at the top,
// settings, recommend and info in the bottom group. Each button is a plain
// button over an image view that shows its picture.
struct CLeftToolbarInterfaceFile {
    static constexpr double kWidth = 64.0;
    static constexpr double kButtonSide = 48.0;
    static constexpr double kButtonPitch = 64.0;

    using Action = void (CLeftToolbarViewController::*)(UIControl&);
    // Ties one button to its outlet and handlers through member pointers, so place() can treat all
    // buttons alike. The struct is a friend of the column because the outlets and the Button enum
    // are private.
    struct Wiring {
        CLeftToolbarViewController::Button which;
        std::weak_ptr<platform::UIImageView> CLeftToolbarViewController::*outlet;
        Action click;
        Action touchDown;
        Action touchUpOutside;
    };

    static void build(platform::InterfaceFileContents&, const platform::InterfaceFileOwner& owner) {
        auto* column = owner.as<CLeftToolbarViewController>();
        if (!column) return;
        // The buttons need a shared pointer to their target. shared_from_this() requires the
        // column to be owned by a shared_ptr already, as initFromInterfaceFile arranges.
        auto self = std::static_pointer_cast<CLeftToolbarViewController>(column->shared_from_this());
        using C = CLeftToolbarViewController;
        const Wiring top[] = {
            {C::kHome, &C::homeBtnImageView_, &C::homeBtnClicked, &C::homeBtnTouchDown, &C::homeBtnTouchUpOutside},
            {C::kProgress, &C::progressBtnImageView_, &C::progressBtnClicked, &C::progressBtnTouchDown,
             &C::progressBtnTouchUpOutside},
        };
        const Wiring bottom[] = {
            {C::kSetting, &C::settingBtnImageView_, &C::settingBtnClicked, &C::settingBtnTouchDown,
             &C::settingBtnTouchUpOutside},
            {C::kRecommend, &C::recommendBtnImageView_, &C::recommendBtnClicked, &C::recommendBtnTouchDown,
             &C::recommendBtnTouchUpOutside},
            {C::kInfo, &C::infoBtnImageView_, &C::infoBtnClicked, &C::infoBtnTouchDown, &C::infoBtnTouchUpOutside},
        };

        const double height = platform::Device::currentDevice().screenHeight();
        auto root = std::make_shared<platform::UIView>(Rect(0, 0, kWidth, height));
        auto badge = std::make_shared<platform::UIImageView>(Rect(8, 20, kButtonSide, 20));
        root->addSubview(badge);
        column->versionImageView_ = badge;

        // The badge ends at 20 + 20 = 40, so the first button starts 12 points below it. Home sits
        // at 52 and progress at 52 + 64 = 116.
        double y = 52;
        for (const auto& wiring : top) {
            place(self, wiring, root, y);
            y += kButtonPitch;
        }
        // Three rows of 64 give 192. On a screen 1024 high the group starts at 1024 - 192 - 100 =
        // 732; viewDidLayoutSubviews repeats this sum, so change both together.
        const double groupHeight = kButtonPitch * std::size(bottom);
        auto group = std::make_shared<platform::UIView>(
            Rect(0, height - groupHeight - CLeftToolbarViewController::kBottomGroupMargin, kWidth, groupHeight));
        root->addSubview(group);
        column->expandView_ = group;
        // Centres each button in its row: (64 - 48) / 2 = 8, giving 8, 72 and 136 inside the
        // group. These are group coordinates, not those of the root view.
        y = (kButtonPitch - kButtonSide) / 2;
        for (const auto& wiring : bottom) {
            place(self, wiring, group, y);
            y += kButtonPitch;
        }
        // The outlets are weak, so the view tree is what keeps the views alive; without this call
        // they would all be gone when build returns.
        column->setView(root);
    }

    static void place(const std::shared_ptr<CLeftToolbarViewController>& column, const Wiring& wiring,
                      const std::shared_ptr<platform::UIView>& parent, double y) {
        auto button = std::make_shared<platform::UIButton>(Rect((kWidth - kButtonSide) / 2, y, kButtonSide, kButtonSide));
        // The picture uses the button's bounds, not its frame, since it is placed in the button's
        // own coordinates.
        auto picture = std::make_shared<platform::UIImageView>(button->bounds());
        picture->setImage(UIImage::imageNamed(kPictures[wiring.which].normal));
        button->addSubview(picture);
        // A touch ends in one of these two release events, and both handlers restore the normal
        // picture. A new button needs all three targets or its pressed picture can stay on.
        button->addTarget(column, wiring.click, platform::UIControlEventTouchUpInside);
        button->addTarget(column, wiring.touchDown, platform::UIControlEventTouchDown);
        button->addTarget(column, wiring.touchUpOutside, platform::UIControlEventTouchUpOutside);
        parent->addSubview(button);
        (*column).*wiring.outlet = picture;
    }
};

std::shared_ptr<CLeftToolbarViewController> CLeftToolbarViewController::initFromInterfaceFile() {
    auto column = std::make_shared<CLeftToolbarViewController>();
    column->setNibName(std::string(kInterfaceFile));
    return column;
}

void CLeftToolbarViewController::registerInterfaceFiles() {
    platform::InterfaceFile::registerBuilder(kInterfaceFile, &CLeftToolbarInterfaceFile::build);
}

// Unregisters by raw pointer, which still works here; self() would throw, because no shared owner
// is left during destruction.
CLeftToolbarViewController::~CLeftToolbarViewController() { viewDidUnload(); }

std::shared_ptr<CLeftToolbarViewController> CLeftToolbarViewController::self() {
    return std::static_pointer_cast<CLeftToolbarViewController>(shared_from_this());
}

void CLeftToolbarViewController::viewDidLoad() {
    autoEnterMode_ = false;
    homeBtnEnable_ = true;
    if (auto badge = versionImageView()) badge->setImage(UIImage::imageNamed("pro_version"));
    auto& center = platform::NotificationCenter::defaultCenter();
    // Dropping an earlier registration first keeps one observer if the view loads again; otherwise
    // one notification would open the file twice.
    center.removeObserver(this, kAutoEnterFolderNotification);
    std::weak_ptr<CLeftToolbarViewController> weakSelf = self();
    // The block holds the column weakly so that observing does not keep it alive. The cast is
    // unchecked: whoever posts this notification must pass a std::string as its object. A null
    // object is ignored.
    center.addObserver(weakSelf, kAutoEnterFolderNotification, [weakSelf](const platform::Notification& note) {
        auto column = weakSelf.lock();
        auto path = std::static_pointer_cast<std::string>(note.object);
        if (column && path) column->receiveWillAutoEnterFolderAnyWhereMessage(*path);
    });
}

void CLeftToolbarViewController::viewDidUnload() { platform::NotificationCenter::defaultCenter().removeObserver(this); }

void CLeftToolbarViewController::viewDidLayoutSubviews() {
    auto group = expandView();
    if (!group) return;
    Rect frame = group->frame();
    // Only the vertical position is recomputed, from the current screen height. With height 768
    // and a group of 192 it becomes 768 - 192 - 100 = 476.
    frame.origin.y = platform::Device::currentDevice().screenHeight() - frame.size.height - kBottomGroupMargin;
    group->setFrame(frame);
}

// ---- pictures

std::shared_ptr<platform::UIImageView> CLeftToolbarViewController::pictureOf(Button button) const {
    switch (button) {
        case kHome: return homeBtnImageView();
        case kProgress: return progressBtnImageView();
        case kSetting: return settingBtnImageView();
        case kRecommend: return recommendBtnImageView();
        case kInfo: return infoBtnImageView();
        // Not a real button. The null result makes showPressed and showNormal skip it, which also
        // keeps them from indexing past the end of kPictures.
        case kButtonCount: break;
    }
    return nullptr;
}

void CLeftToolbarViewController::showPressed(Button button) {
    if (auto picture = pictureOf(button)) picture->setImage(UIImage::imageNamed(kPictures[button].pressed));
}

void CLeftToolbarViewController::showNormal(Button button) {
    if (auto picture = pictureOf(button)) picture->setImage(UIImage::imageNamed(kPictures[button].normal));
}

void CLeftToolbarViewController::homeBtnTouchDown(UIControl&) { showPressed(kHome); }
void CLeftToolbarViewController::progressBtnTouchDown(UIControl&) { showPressed(kProgress); }
void CLeftToolbarViewController::settingBtnTouchDown(UIControl&) { showPressed(kSetting); }
void CLeftToolbarViewController::recommendBtnTouchDown(UIControl&) { showPressed(kRecommend); }
void CLeftToolbarViewController::infoBtnTouchDown(UIControl&) { showPressed(kInfo); }
void CLeftToolbarViewController::homeBtnTouchUpOutside(UIControl&) { showNormal(kHome); }
void CLeftToolbarViewController::progressBtnTouchUpOutside(UIControl&) { showNormal(kProgress); }
void CLeftToolbarViewController::settingBtnTouchUpOutside(UIControl&) { showNormal(kSetting); }
void CLeftToolbarViewController::recommendBtnTouchUpOutside(UIControl&) { showNormal(kRecommend); }
void CLeftToolbarViewController::infoBtnTouchUpOutside(UIControl&) { showNormal(kInfo); }

// ---- home and info

void CLeftToolbarViewController::setHomeBtnEnableSourceController(bool enable,
                                                                  const std::shared_ptr<UIViewController>& source) {
    homeBtnEnable_ = enable;
    // Held weakly, so turning the buttons off does not prolong the source's life. Passing false
    // with a null source lasts only until the next tap on home or info, since homeAndInfoAct sees
    // it as expired.
    homeBtnSouceControl_ = source;
}

bool CLeftToolbarViewController::homeAndInfoAct() {
    // The flag is repaired lazily, at the tap: if a screen turned the buttons off and was then
    // destroyed, this tap finds it expired, sets the flag and acts at once. While the screen
    // lives, taps do nothing.
    if (!homeBtnEnable_ && homeBtnSouceControl_.expired()) homeBtnEnable_ = true;
    return homeBtnEnable_;
}

void CLeftToolbarViewController::homeBtnClicked(UIControl&) {
    // Restored before the enable check, so a tap that is refused does not leave the pressed
    // picture showing.
    showNormal(kHome);
    if (homeAndInfoAct()) goHomeStart();
}

void CLeftToolbarViewController::infoBtnClicked(UIControl&) {
    showNormal(kInfo);
    if (!homeAndInfoAct()) return;
    const auto& make = CRootViewController::screens().about;
    // A factory that is not installed and one that returns null are handled alike, by the warning
    // below.
    auto about = make ? make() : nullptr;
    auto f = leftToolbarFramework();
    if (!about) {
        platform::UILog::warn("no about screen is installed");
        return;
    }
    if (!f) return;
    f->rootViewPresentViewControllerReserveDetailView(CNavigationController::initWithRootViewControllerNavigationStyle(about, 0),
                                                      false);
}

void CLeftToolbarViewController::goHomeStart() {
    auto f = leftToolbarFramework();
    if (!f) return;
    auto root = f->rootViewController();
    // With nothing presented over or under the root there is no transition to wait for, so the
    // stack is popped at once. A missing root also comes this way, and backToHome then returns
    // without doing anything.
    if (!root || (!root->presentedViewController() && !root->presentingViewController())) {
        f->detailViewDismiss();
        backToHome();
        return;
    }
    // The flow over the centre and the detail pane go first; the stack below
    // is popped once the flow is off.
    f->rootViewDissmisPresentedViewControllerAndReserveDetailView(false);
    // A new token replaces the one of an earlier request. A second tap 0.3 s after the first
    // should leave a single pop, due at 0.8 s; this relies on the run loop not keeping the old
    // token alive itself.
    pendingBackToHome_ = std::make_shared<int>(0);
    std::weak_ptr<CLeftToolbarViewController> weakSelf = self();
    platform::RunLoop::main().performAfterDelay(pendingBackToHome_, kBackToHomeDelaySeconds, [weakSelf] {
        if (auto column = weakSelf.lock()) column->backToHome();
    });
}

void CLeftToolbarViewController::backToHome() {
    auto f = leftToolbarFramework();
    auto root = f ? f->rootViewController() : nullptr;
    auto navigation = std::dynamic_pointer_cast<platform::UINavigationController>(root);
    // The root may be a navigation controller itself or a screen inside one; both cases lead to
    // the stack to pop.
    if (!navigation && root) navigation = root->navigationController();
    if (!navigation) return;
    // The pop is not animated when a push follows, because two animated transitions on the same
    // stack would overlap. A plain return home is animated.
    navigation->popToRootViewControllerAnimated(!autoEnterMode_);
    if (!autoEnterMode_) return;
    if (localSeachController_) navigation->pushViewController(localSeachController_, true);
    // Cleared so that the next tap on home only pops. The early return above leaves it set when no
    // navigation controller is found, so the browser is then still due on a later return.
    autoEnterMode_ = false;
}

void CLeftToolbarViewController::receiveWillAutoEnterFolderAnyWhereMessage(const std::string& fullPath) {
    // The browser is made before any state changes, so a failure here leaves the mode, the
    // defaults and the current screen as they were.
    auto browser = CRootViewController::makeLocalFileBrowser(fullPath, std::nullopt);
    if (!browser) {
        platform::UILog::warn("no local file browser is installed: the finished file is not shown");
        return;
    }
    // Mode, browser and defaults must all be set before goHomeStart, which may run backToHome and
    // push the browser within the same call. If a second file arrives during the delay, its
    // browser replaces the first.
    autoEnterMode_ = true;
    localSeachController_ = browser;
    auto& defaults = platform::UserDefaults::standard();
    defaults.setBool("CopyFileFlag", true);
    defaults.setString("COPYFileName", fullPath);
    goHomeStart();
}

// ---- progress and settings

void CLeftToolbarViewController::progressBtnClicked(UIControl&) {
    showNormal(kProgress);
    const auto& make = CRootViewController::screens().progressScreen;
    auto screen = make ? make() : nullptr;
    if (!screen) {
        platform::UILog::warn("no progress screen is installed");
        return;
    }
    presentAsFormSheet(screen);
}

void CLeftToolbarViewController::settingBtnClicked(UIControl&) {
    showNormal(kSetting);
    // A new settings screen is made for each tap, so no state is carried over from the last one by
    // this column.
    presentAsFormSheet(CSettingViewController::initViewController());
}

// ---- recommend

void CLeftToolbarViewController::recommendBtnClicked(UIControl&) {
    showNormal(kRecommend);
    auto f = leftToolbarFramework();
    if (!f) return;
    auto sheet = platform::UIAlertController::alertControllerWithTitle(
        std::string(), leftToolbarLocalized("Recommend_Title_Key"), platform::UIAlertControllerStyle::ActionSheet);
    // The sheet's action keeps only a weak reference, so an open sheet does not hold the column;
    // if the column is gone, the mail choice does nothing.
    std::weak_ptr<CLeftToolbarViewController> weakSelf = self();
    sheet->addAction(platform::UIAlertAction::actionWithTitle(
        leftToolbarLocalized("Recommend_Button_InEmail_Key"), platform::UIAlertActionStyle::Default,
        [weakSelf](platform::UIAlertAction&) {
            if (auto column = weakSelf.lock()) column->emailTo();
        }));
    sheet->addAction(platform::UIAlertAction::actionWithTitle(leftToolbarLocalized("Recommend_Button_OniTunes_Key"),
                                                              platform::UIAlertActionStyle::Default,
                                                              [](platform::UIAlertAction&) {
                                                                  CRecommendation::openStorePage();
                                                              }));
    // Pressing an action takes the sheet down, animated: nothing more to do.
    sheet->addAction(platform::UIAlertAction::actionWithTitle(leftToolbarLocalized("Alert_Button_Cancel_Key"),
                                                              platform::UIAlertActionStyle::Default));
    // On the pad an action sheet appears as a popover and needs an anchor to point at. The
    // rectangle is in the source view's coordinates, hence the picture's bounds rather than its
    // frame.
    if (auto popover = sheet->popoverPresentationController()) {
        if (auto anchor = recommendBtnImageView()) {
            popover->setSourceView(anchor);
            popover->setSourceRect(anchor->bounds());
        }
    }
    f->presentViewController(sheet, true);
}

void CLeftToolbarViewController::emailTo() {
    if (platform::MFMailComposeViewController::canSendMail()) displayComposerSheet();
    else launchMailAppOnDevice();
}

// The column is passed along because it implements the mail delegate, whose finish callback below
// takes the composer down.
void CLeftToolbarViewController::displayComposerSheet() { CRecommendation::presentComposerSheet(self()); }

void CLeftToolbarViewController::launchMailAppOnDevice() { CRecommendation::showNoMailAccountAlert(); }

void CLeftToolbarViewController::mailComposeControllerDidFinishWithResultError(platform::MFMailComposeViewController&,
                                                                              int64_t, int64_t) {
    // Result and error are ignored: sent, saved, cancelled and failed mail all just dismiss what
    // the framework controller presents.
    if (auto f = leftToolbarFramework()) f->dismissViewControllerAnimated(true);
}
