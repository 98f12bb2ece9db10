/*
 * Shows the chooser for where to move files and passes the answer on to a delegate, a role the
 * local file browser can fill. The factory registers the view builders and picks one by device;
 * loading the view then runs that builder, which connects the label and table to the screen.
 * Tapping a row either hands the job straight to the delegate and closes, or pushes a folder
 * screen that has this one as its delegate. A folder path coming back from there is forwarded to
 * this screen's own delegate, which does the moving.
 */
#include "local/CLocalMoveToViewControlerViewController.h"

#include "platform/services/Bundle.h"
#include "platform/services/Device.h"
#include "platform/services/MainThread.h"
#include "platform/ui/InterfaceFile.h"
#include "platform/ui/UIBarButtonItem.h"
#include "platform/ui/UIImageView.h"
#include "platform/ui/UINavigationBar.h"
#include "platform/ui/UINavigationController.h"
#include "shell/CAppDelegate.h"
#include "shell/CFrameworkViewController.h"
#include "shell/CNavigationController.h"
#include "shell/CRootViewController.h"

using namespace platform;

namespace {
std::string moveToLocalized(const std::string& key) { return Bundle::mainBundle().localizedString(key, "InfoPlist"); }

// The target rows: only the first is shown (the list reports one row).
struct MoveTarget {
    const char* titleKey;
    // Non-zero values are handed to the pushed folder screen as its type; 3 also switches the
    // title to ".keyfile".
    uint64_t assistantType;  // 0: the photo library
};
// The row number is the index here, so the order is the row order: row 0 gives type 1 and pushes
// the folder screen, while row 1 would give type 0 and go to the photo library.
constexpr MoveTarget kMoveTargets[] = {
    {"LocalFile_Titel_Key", 1},
    {"PhotoAlbum_Titel_Key", 0},
    {"KeyFile_Title_Key", 3},
};
}  // namespace

// Needs a shared_ptr that already owns the screen; called from the constructor, shared_from_this
// would throw.
std::shared_ptr<CLocalMoveToViewControlerViewController> CLocalMoveToViewControlerViewController::self() {
    return std::static_pointer_cast<CLocalMoveToViewControlerViewController>(shared_from_this());
}

void CLocalMoveToViewControlerViewController::registerInterfaceFiles() {
    CRootViewController::registerInterfaceFiles();
    for (const std::string& name : {std::string(kInterfaceFile), std::string(kInterfaceFile) + "-iPad"}) {
        // The factory registers on every call, so names already known are skipped and each builder
        // is added once.
        if (InterfaceFile::isRegistered(name)) continue;
        InterfaceFile::registerBuilder(name, [](InterfaceFileContents& contents, const InterfaceFileOwner& owner) {
            auto* screen = owner.as<CLocalMoveToViewControlerViewController>();
            const Rect bounds(0, 0, Device::currentDevice().screenWidth(), Device::currentDevice().screenHeight());
            auto root = std::make_shared<UIView>(bounds);
            root->setBackgroundColor(Color::whiteColor());
            // The width leaves 20 points on both sides: a 320-point screen gives a label 280 wide.
            auto label = std::make_shared<UILabel>(Rect(20, 7, bounds.width() - 40, 21));
            auto table = std::make_shared<UITableView>(
                Rect(0, kListTop, bounds.width(), bounds.height() - kListTop), UITableViewStyle::Plain);
            root->addSubview(label);
            root->addSubview(table);
            contents.addObject(std::static_pointer_cast<UIView>(root));
            // With an owner of another type, or none, the views are still delivered in contents
            // but nothing is wired to a screen.
            if (!screen) return;
            screen->setView(root);
            screen->pickLabel_ = label;
            screen->contentTableView_ = table;
            auto handler = screen->self();
            table->setDataSource(std::static_pointer_cast<UITableViewDataSource>(handler));
            table->setDelegate(std::static_pointer_cast<UITableViewDelegate>(handler));
        });
    }
}

// Registration comes before the nib name is used, so the builder exists by the time the view is
// loaded.
std::shared_ptr<CLocalMoveToViewControlerViewController> CLocalMoveToViewControlerViewController::initViewController() {
    registerInterfaceFiles();
    auto screen = std::make_shared<CLocalMoveToViewControlerViewController>();
    screen->setNibName(CAppDelegate::isRunningOnIPhoneDevice() ? std::string(kInterfaceFile)
                                                               : std::string(kInterfaceFile) + "-iPad");
    return screen;
}

void CLocalMoveToViewControlerViewController::viewDidLoad() {
    QUILL_MAIN_THREAD("CLocalMoveToViewControlerViewController");
    UIViewController::viewDidLoad();
    if (auto nav = navigationController()) nav->navigationBar()->setTranslucent(true);
    if (auto label = pickLabel()) label->setText(moveToLocalized("LocalFile_Assistant_Move_To_Titel_Key"));
    // The button's action outlives this call and is held by the screen's own navigation item; a
    // strong pointer in it would keep the screen alive in a cycle.
    std::weak_ptr<CLocalMoveToViewControlerViewController> weak = self();
    navigationItem()->setRightBarButtonItem(UIBarButtonItem::itemWithTitle(
        moveToLocalized("NavBar_Button_Cancel_Key"), UIBarButtonItemStyle::Plain, [weak](UIBarButtonItem&) {
            if (auto s = weak.lock()) s->cancelButtonClicked();
        }));
    if (auto table = contentTableView()) {
        table->setSeparatorStyle(0);
        table->reloadData();
    }
}

void CLocalMoveToViewControlerViewController::viewWillAppear(bool animated) {
    QUILL_MAIN_THREAD("CLocalMoveToViewControlerViewController");
    UIViewController::viewWillAppear(animated);
    if (auto nav = std::dynamic_pointer_cast<CNavigationController>(navigationController())) nav->unUseToolbarBanner();
    adjustiTableFrameBaseiAd();
}

void CLocalMoveToViewControlerViewController::viewDidLayoutSubviews() {
    QUILL_MAIN_THREAD("CLocalMoveToViewControlerViewController");
    UIViewController::viewDidLayoutSubviews();
    adjustiTableFrameBaseiAd();
}

// Runs on appearing and after every layout pass. The frame is worked out from the current bounds
// each time, not from the table's old frame, so repeated calls don't shrink the list further.
void CLocalMoveToViewControlerViewController::adjustiTableFrameBaseiAd() {
    QUILL_MAIN_THREAD("CLocalMoveToViewControlerViewController");
    auto table = contentTableView();
    if (!table || !isViewLoaded()) return;
    const Rect bounds = view()->bounds();
    double height = bounds.height() - kListTop;
    // The banner branch: no banner is ever placed (filledWithADView is NO).
    auto app = CAppDelegate::sharedAppDelegate();
    auto framework = app ? app->cframework() : nullptr;
    if (CAppDelegate::isRunningOnIPhoneDevice() && framework && framework->filledWithADView()) {
        framework->adjustIAdFrameForToolbar(0);
        // app needs no check of its own here, since a non-null framework can only have come from
        // it.
        height -= app->adHeight();
    }
    table->setFrame(Rect(0, kListTop, bounds.width(), height));
}

std::shared_ptr<UITableViewCell> CLocalMoveToViewControlerViewController::tableViewCellForRowAtIndexPath(
    UITableView& table, const NSIndexPath& ip) {
    QUILL_MAIN_THREAD("CLocalMoveToViewControlerViewController");
    auto cell = std::dynamic_pointer_cast<CRootViewCell>(table.dequeueReusableCellWithIdentifier(CRootViewCell::kReuseIdentifier));
    // Only a new cell gets the layout changes below; a reused one still carries them and just
    // receives its text.
    if (!cell) {
        cell = InterfaceFile::firstObjectOfClass<CRootViewCell>("CRootViewCell");
        if (!cell) cell = std::make_shared<CRootViewCell>();
        const double width = cell->frame().width();
        if (auto line = cell->cellLineImgView()) {
            const Rect f = line->frame();
            line->setFrame(Rect(f.x(), 59, width, f.height()));
        }
        // With the icon hidden, the label starts at x = 20 instead.
        if (auto icon = cell->featureIconImageView()) icon->setHidden(true);
        if (auto label = cell->featureLabel()) {
            const Rect f = label->frame();
            label->setFrame(Rect(20, f.y(), width, f.height()));
        }
        cell->setSelectionStyle(UITableViewCellSelectionStyle::None);
    }
    // A negative row turns into a huge unsigned number, so the single upper-bound check rejects it
    // too.
    const auto row = static_cast<size_t>(ip.row());
    if (auto label = cell->featureLabel(); label && row < std::size(kMoveTargets)) {
        label->setText(moveToLocalized(kMoveTargets[row].titleKey));
    }
    return cell;
}

void CLocalMoveToViewControlerViewController::tableViewDidSelectRowAtIndexPath(UITableView&, const NSIndexPath& ip) {
    QUILL_MAIN_THREAD("CLocalMoveToViewControlerViewController");
    const auto row = static_cast<size_t>(ip.row());
    if (row >= std::size(kMoveTargets)) return;
    const MoveTarget& target = kMoveTargets[row];
    if (target.assistantType == 0) {
        // The delegate is told while the chooser is still up; closing follows even when there is
        // no delegate.
        if (auto d = delegate()) d->saveToPhotoAlbum();
        closeChooser();
        return;
    }
    auto assistant = CLocalFileAssistantViewController::initViewController();
    // Type, delegate and title are all set before the push, so the folder screen has them when its
    // view loads.
    assistant->setAssistantType(target.assistantType);
    assistant->setMoveToDelegate(std::static_pointer_cast<CLocalFileAssistantMoveToDelegate>(self()));
    if (target.assistantType == 3) {
        setTitle(std::string(".keyfile"));
        assistant->setTitle(std::string(".keyfile"));
    } else {
        assistant->setTitle(moveToLocalized(target.titleKey));
    }
    assistant_ = assistant;
    if (auto nav = navigationController()) nav->pushViewController(assistant, true);
}

// Null means nobody took the move: there is no delegate, or it reports that it doesn't handle
// target paths. Callers must check before using the answer.
std::shared_ptr<CLocalMoveToDelegate::Answer> CLocalMoveToViewControlerViewController::CLocalFileMoveToTargetPathAnswer(
    const std::string& folderPath) {
    QUILL_MAIN_THREAD("CLocalMoveToViewControlerViewController");
    auto d = delegate();
    if (!d || !d->hasMoveToTargetPath()) return nullptr;
    return d->moveToTargetPath(folderPath);
}

// Same forwarding for callers that don't need the answer, which is dropped.
void CLocalMoveToViewControlerViewController::CLocalFileMoveToTargetPath(const std::string& folderPath) {
    QUILL_MAIN_THREAD("CLocalMoveToViewControlerViewController");
    CLocalFileMoveToTargetPathAnswer(folderPath);
}

void CLocalMoveToViewControlerViewController::moveKeyFile(const std::string& folderPath) {
    QUILL_MAIN_THREAD("CLocalMoveToViewControlerViewController");
    auto d = delegate();
    if (d && d->hasMoveToTargetPath()) d->moveToTargetPath(folderPath);
}

// With the application's frame, the phone closes the flow by its navigation controller, and other
// devices use the call that takes the detail-pane flag, here false. The fallback dismisses the
// navigation controller, or this screen if it has none, and does nothing when that was never
// presented.
void CLocalMoveToViewControlerViewController::closeChooser() {
    auto app = CAppDelegate::sharedAppDelegate();
    auto framework = app ? app->cframework() : nullptr;
    auto nav = navigationController();
    if (framework) {
        if (CAppDelegate::isRunningOnIPhoneDevice()) framework->rootViewDissmisPresentedViewController(nav);
        else framework->rootViewDissmisPresentedViewControllerAndReserveDetailView(false);
        return;
    }
    // Without the application's frame (a chooser shown on its own).
    std::shared_ptr<UIViewController> presented = nav ? std::static_pointer_cast<UIViewController>(nav)
                                                      : shared_from_this();
    if (presented->presentingViewController()) presented->dismissViewControllerAnimated(true);
}

void CLocalMoveToViewControlerViewController::cancelButtonClicked() {
    QUILL_MAIN_THREAD("CLocalMoveToViewControlerViewController");
    // Closing may release the last outside reference to this screen, and its delegate is still
    // read afterwards. Here the delegate is told after closing, the reverse of the photo library
    // row.
    auto keep = shared_from_this();
    closeChooser();
    if (auto d = delegate()) d->cancelMoveTo();
}
