/*
 * Runs the about screen: a version line over a fixed table of rows that open the tutorial, the
 * FAQ, a mail to support or feedback, or an outside page. A registered builder creates the views
 * and connects the table to the screen, then viewDidLoad fills in the texts. Row titles, icons and
 * the selection switch are tied together by row position. Phones and pads differ in how the screen
 * closes and where the FAQ appears. Mail passes through one path, steered by a flag that is set
 * just before and cleared at the end.
 */
#include "shell/CAboutViewController.h"

#include "core/CAppVersion.h"
#include "core/ReachabilityAutoChecker.h"
#include "platform/services/Bundle.h"
#include "platform/services/Device.h"
#include "platform/ui/InterfaceFile.h"
#include "platform/ui/UIAlertView.h"
#include "platform/ui/UIApplication.h"
#include "platform/ui/UIBarButtonItem.h"
#include "platform/imaging/UIImage.h"
#include "platform/ui/UILog.h"
#include "platform/ui/UINavigationBar.h"
#include "platform/ui/UINavigationItem.h"
#include "shell/AboutCell.h"
#include "shell/CAlertViewManager.h"
#include "shell/CAppDelegate.h"
#include "shell/CCustomButtons.h"
#include "shell/CFrameworkViewController.h"
#include "shell/CNavigationController.h"
#include "shell/CWebViewController.h"
#include "shell/TARNTutorialView.h"

using namespace platform;

namespace {
std::string aboutLocalized(const std::string& key) { return Bundle::mainBundle().localizedString(key, "InfoPlist"); }

// Holds plain literal pointers so that the row table can be a compile-time constant; titles are
// localized later, in reloadFeatureData.
struct AboutRow {
    const char* titleKey;
    const char* image;
};

// Title key and icon of each row, in order.
constexpr AboutRow kRows[] = {
    {"AboutView_Cell_Tutorial_Key", "tutorial"},
    {"AboutView_Cell_FAQ_Key", "faq"},
    {"AboutView_Cell_TechSupport_Key", "tech_support"},
    {"AboutView_Cell_SendFeedback_Key", "send_feedback"},
    {"AboutView_Cell_AboutUs_Key", "visit_tarnwell"},
    {"AboutView_Cell_OpenFacebook_Key", "facebook"},
};

// Null when there is no application delegate, so callers test the result before using it.
std::shared_ptr<CFrameworkViewController> aboutFramework() {
    auto delegate = CAppDelegate::sharedAppDelegate();
    return delegate ? delegate->cframework() : nullptr;
}

const CAppConfiguration& configuration() {
    // Static so that the returned reference stays valid after the call when there is no
    // application delegate.
    static const CAppConfiguration none;
    auto delegate = CAppDelegate::sharedAppDelegate();
    return delegate ? delegate->configuration() : none;
}
}  // namespace

// The screen's interface files: the version line over the table of rows.
struct CAboutInterfaceFile {
    // Lays out the view tree for the current screen size and, if the owner is the about screen,
    // hands it the views.
    static void build(InterfaceFileContents& contents, const InterfaceFileOwner& owner) {
        const auto& device = Device::currentDevice();
        auto root = std::make_shared<UIView>(Rect(0, 0, device.screenWidth(), device.screenHeight()));
        root->setAutoresizingMask(UIViewAutoresizingFlexibleWidth | UIViewAutoresizingFlexibleHeight);
        root->setBackgroundColor(Color::whiteColor());
        const double width = root->bounds().size.width;
        // Leaves 20 points on each side: a 320-point width gives a 280-point label.
        auto label = std::make_shared<UILabel>(Rect(20, 20, width - 40, 30));
        label->setAutoresizingMask(UIViewAutoresizingFlexibleWidth);
        // The table takes everything below the first 70 points, so a height of 480 leaves it 410.
        auto table = std::make_shared<UITableView>(Rect(0, 70, width, root->bounds().size.height - 70));
        table->setAutoresizingMask(UIViewAutoresizingFlexibleWidth | UIViewAutoresizingFlexibleHeight);
        root->addSubview(label);
        root->addSubview(table);
        // Added before the owner is checked, so the contents hold the view tree even when the
        // owner is no about screen.
        contents.addObject(root);
        auto* screen = owner.as<CAboutViewController>();
        if (!screen) return;
        screen->setView(root);
        screen->versionLabel_ = label;
        screen->contentTableView_ = table;
        // Relies on shared_from_this, so the screen must already be held by a shared pointer when
        // its view is built.
        auto shared = screen->self();
        table->setDataSource(std::static_pointer_cast<UITableViewDataSource>(shared));
        table->setDelegate(std::static_pointer_cast<UITableViewDelegate>(shared));
    }
};

std::shared_ptr<CAboutViewController> CAboutViewController::self() {
    return std::static_pointer_cast<CAboutViewController>(shared_from_this());
}

// Phone and pad names share one builder, which reads the real screen size. The check on the plain
// name covers both, as they are registered together.
void CAboutViewController::registerInterfaceFiles() {
    AboutCell::registerInterfaceFile();
    if (InterfaceFile::isRegistered(kInterfaceFile)) return;
    InterfaceFile::registerBuilder(kInterfaceFile, &CAboutInterfaceFile::build);
    InterfaceFile::registerBuilder(std::string(kInterfaceFile) + "-iPad", &CAboutInterfaceFile::build);
}

std::shared_ptr<CAboutViewController> CAboutViewController::initViewController() {
    registerInterfaceFiles();
    auto screen = std::make_shared<CAboutViewController>();
    // Picks the name for the current device, which has to be one of the two registered just
    // before.
    screen->setNibName(InterfaceFile::nameForDevice(kInterfaceFile));
    return screen;
}

// Registers again for a screen that was constructed directly; when the names are already known,
// the repeat returns early.
void CAboutViewController::loadView() {
    registerInterfaceFiles();
    UIViewController::loadView();
}

// Sets up the texts, the closing button and the table once the views exist. The row titles are
// loaded before reloadData, because the row count comes from them.
void CAboutViewController::viewDidLoad() {
    UIViewController::viewDidLoad();
    setTitle(aboutLocalized("About_Title_Key"));
    if (auto navigation = navigationController()) {
        navigation->navigationBar()->setTranslucent(true);
        navigation->navigationBar()->setTintColor(Color::whiteColor());
    }
    if (CAppDelegate::isRunningOnIPhoneDevice()) {
        CCustomButtons::setBackButtonOnCurrentViewController(self());
    } else {
        // A strong pointer in the handler would tie the screen to its own button in a cycle.
        std::weak_ptr<CAboutViewController> weak = self();
        navigationItem()->setRightBarButtonItem(UIBarButtonItem::itemWithTitle(
            aboutLocalized("NavBar_Button_Close_Key"), UIBarButtonItemStyle::Plain, [weak](UIBarButtonItem&) {
                // The button handler has no UIControl to pass on, so an empty one fills the
                // parameter, which doneButtonClick ignores.
                UIControl sender;
                if (auto screen = weak.lock()) screen->doneButtonClick(sender);
            }));
    }
    const auto& bundle = Bundle::mainBundle();
    // Kept as a member because mail subjects use it later as the edition.
    version_ = aboutLocalized("App_Versin_Pro_Email_Key");
    if (auto label = versionLabel()) {
        // With the texts "Version", "Pro", "1.2", "Build" and "34" the line reads "Version Pro-1.2
        // Build 34".
        label->setText(Bundle::format("%@ %@-%@ %@ %@", aboutLocalized("About_Lable_Version_Key"), version_,
                                      bundle.shortVersionString(), aboutLocalized("About_Lable_Build_Key"),
                                      bundle.bundleVersion()));
    }
    reloadFeatureData();
    if (auto table = contentTableView()) {
        table->setScrollEnabled(true);
        table->setSeparatorStyle(0);
        table->reloadData();
    }
}

// The banner call exists only on the application's own navigation controller, hence the cast; the
// background works on whichever one holds the screen.
void CAboutViewController::viewWillAppear(bool animated) {
    UIViewController::viewWillAppear(animated);
    if (auto navigation = std::dynamic_pointer_cast<CNavigationController>(navigationController())) {
        navigation->unUseToolbarBanner();
    }
    if (auto navigation = navigationController()) {
        navigation->navigationBar()->setBackgroundImage(UIImage::imageNamed("nav_bar_bg"));
    }
}

// Does its work on phones only, where the screen is popped off the navigation stack.
// doneButtonClick is the counterpart for other devices.
void CAboutViewController::backButtonClick(UIControl&) {
    if (!CAppDelegate::isRunningOnIPhoneDevice()) return;
    if (auto navigation = navigationController()) navigation->popViewControllerAnimated(true);
}

// Off the phone the framework controller takes the screen down, so nothing is popped here.
void CAboutViewController::doneButtonClick(UIControl&) {
    if (CAppDelegate::isRunningOnIPhoneDevice()) return;
    if (auto f = aboutFramework()) f->rootViewDissmisPresentedViewControllerAndReserveDetailView(false);
}

void CAboutViewController::reloadFeatureData() {
    // Cleared first, so a second call does not list the rows twice.
    aboutArray_.clear();
    for (const auto& row : kRows) aboutArray_.push_back(aboutLocalized(row.titleKey));
}

int64_t CAboutViewController::tableViewNumberOfRowsInSection(UITableView&, int64_t) {
    return static_cast<int64_t>(aboutArray_.size());
}

std::optional<double> CAboutViewController::tableViewHeightForRowAtIndexPath(UITableView&, const NSIndexPath&) {
    return AboutCell::kRowHeight;
}

// Reuses a cell or loads a new one, then sets the icon and title each time, since a reused cell
// still shows its former row.
std::shared_ptr<UITableViewCell> CAboutViewController::tableViewCellForRowAtIndexPath(UITableView& tableView,
                                                                                     const NSIndexPath& indexPath) {
    auto cell = std::dynamic_pointer_cast<AboutCell>(tableView.dequeueReusableCellWithIdentifier(AboutCell::kReuseIdentifier));
    if (!cell) {
        cell = AboutCell::loadFromInterfaceFile();
        // The dark grey is set only on a newly loaded cell, because it stays with the cell through
        // reuse.
        if (auto label = cell ? cell->nameLabel() : nullptr) label->setTextColor(Color::white(1.0 / 3.0));
    }
    // The table still gets a plain cell if the interface file yields none.
    if (!cell) return std::make_shared<UITableViewCell>(UITableViewCellStyle::Default, AboutCell::kReuseIdentifier);
    cell->setSelectionStyle(UITableViewCellSelectionStyle::None);
    // A negative row turns into a huge unsigned value, so the two upper-bound checks below reject
    // it as well.
    const auto row = static_cast<size_t>(indexPath.row());
    if (row < std::size(kRows)) {
        if (auto icon = cell->classImageView()) icon->setImage(UIImage::imageNamed(kRows[row].image));
    }
    if (auto label = cell->nameLabel()) label->setText(row < aboutArray_.size() ? aboutArray_[row] : std::string());
    return cell;
}

// The alert has no delegate, as nothing needs to follow its dismissal.
void CAboutViewController::showUnreachable() {
    auto alert = std::make_shared<UIAlertView>(aboutLocalized("Alert_Title_Error_Key"),
                                               aboutLocalized("Alert_Reachability_Error_Key"),
                                               std::weak_ptr<UIAlertViewDelegate>(), aboutLocalized("Alert_Button_OK_Key"));
    CAlertViewManager::sharedInstance()->registration(alert);
}

// Opens the FAQ inside the application, under the title of the tapped row.
void CAboutViewController::openFAQ(const std::string& title) {
    const std::string address = configuration().faqURL.value_or("");
    if (address.empty()) UILog::warn("no FAQ address is configured (QUILLMERE_FAQ_URL)");
    // Tested before a web screen is made, so going offline leaves the previous webViewController_
    // untouched.
    if (!ReachabilityAutoChecker::isReachable()) {
        showUnreachable();
        return;
    }
    webViewController_ = CWebViewController::initViewController();
    webViewController_->setTitle(title);
    webViewController_->setDocURLStr(address);
    // A phone pushes the page onto the current stack. Elsewhere it gets a navigation controller of
    // its own and is shown in the framework's detail view.
    if (CAppDelegate::isRunningOnIPhoneDevice()) {
        if (auto navigation = navigationController()) navigation->pushViewController(webViewController_, true);
        return;
    }
    auto navigation = CNavigationController::initWithRootViewControllerNavigationStyle(webViewController_, 0);
    if (auto f = aboutFramework()) f->detailViewShowViewController(navigation);
}

// Hands the address to the system. An absent and an empty address are treated alike: the setting's
// name is logged and nothing opens.
void CAboutViewController::openOutside(const std::optional<std::string>& address, const char* setting) {
    if (!address || address->empty()) {
        UILog::warn(std::string("no address is configured (") + setting + ")");
        return;
    }
    UIApplication::sharedApplication().openURL(*address);
}

// The case constants must keep the order of kRows, or a row's title and icon would no longer match
// its action.
void CAboutViewController::tableViewDidSelectRowAtIndexPath(UITableView&, const NSIndexPath& indexPath) {
    switch (indexPath.row()) {
        case kRowTutorial: {
            if (!ReachabilityAutoChecker::isReachable()) {
                showUnreachable();
                return;
            }
            // The localized text itself carries the language code: "zh-Hans" or "zh-Hant" passes
            // true to the tutorial, while "en" would pass false.
            const std::string area = aboutLocalized("Current_Contry_Area_Key");
            TARNTutorialView::showTutorialViewInViewControllerInChina(aboutFramework(), area == "zh-Hans" || area == "zh-Hant");
            return;
        }
        case kRowFAQ:
            // The title is looked up with a bounds check, so an unfilled list gives an empty title
            // instead of an invalid read.
            openFAQ(aboutArray_.size() > kRowFAQ ? aboutArray_[kRowFAQ] : std::string());
            return;
        case kRowTechSupport:
            // Must be set before the call, which reads it for both the subject and the recipient.
            isTechSupportClicked_ = true;
            emailToDefaultMessage(aboutLocalized("AboutView_Cell_TechSupport_Key"), aboutLocalized("AboutView_TechSupport_Msg_Key"));
            return;
        case kRowFeedback:
            // The flag is left false here, which selects the short subject and the feedback
            // recipient.
            emailToDefaultMessage(aboutLocalized("AboutView_Action_SuggestFeature_Key"),
                                  aboutLocalized("AboutView_SuggestFeature_Msg_Key"));
            return;
        case kRowAboutUs:
            openOutside(configuration().webSiteURL, "QUILLMERE_WEBSITE_URL");
            return;
        case kRowSocialPage:
            openOutside(configuration().socialPageURL, "QUILLMERE_SOCIAL_URL");
            return;
        default:
            return;
    }
}

// Depends only on its arguments and the localized application title. With title "Help", edition
// "Pro", application "App" and version "1.2", support gives "Help(App,Pro,1.2)" and feedback gives
// "Help (Pro)".
std::string CAboutViewController::mailSubject(const std::string& title, bool techSupport, const std::string& edition) {
    if (techSupport) {
        return title + Bundle::format("(%@,%@,%@)", aboutLocalized("App_Title_Key"), edition, CAppVersion::appVersion());
    }
    return title + Bundle::format(" (%@)", edition);
}

// Builds the full subject, then shows the composer if the device can send mail, or an alert if it
// cannot.
void CAboutViewController::emailToDefaultMessage(const std::string& subject, const std::string& body) {
    const std::string full = mailSubject(subject, isTechSupportClicked_, version_);
    if (MFMailComposeViewController::canSendMail()) {
        displayComposerSheetDefaultMessage(full, body);
    } else {
        launchMailAppOnDeviceDefaultMessage(full, body);
    }
    // Cleared last, because the composer still reads it to choose the recipient. Left set, it
    // would make the next feedback mail go out as a support request.
    isTechSupportClicked_ = false;
}

void CAboutViewController::displayComposerSheetDefaultMessage(const std::string& subject, const std::string& body) {
    auto composer = std::make_shared<MFMailComposeViewController>();
    // Without the delegate the finish callback would not arrive, and that callback is what closes
    // the composer.
    composer->setMailComposeDelegate(std::static_pointer_cast<MFMailComposeViewControllerDelegate>(self()));
    composer->setSubject(subject);
    composer->setMessageBodyIsHTML(body, false);
    const auto& recipient = isTechSupportClicked_ ? configuration().supportMail : configuration().feedbackMail;
    // With no recipient configured the field stays empty for the user to fill in.
    if (recipient) composer->setToRecipients({*recipient});
    if (auto f = aboutFramework()) f->presentViewController(composer, true);
}

// Tells the user about the mail account in an alert. Subject and body go unused, since no mail is
// started on this path.
void CAboutViewController::launchMailAppOnDeviceDefaultMessage(const std::string&, const std::string&) {
    auto alert = std::make_shared<UIAlertView>(aboutLocalized("Alert_Title_Info_Key"), aboutLocalized("Alert_eMailAccount_Key"),
                                               std::weak_ptr<UIAlertViewDelegate>(),
                                               aboutLocalized("Alert_Button_Cancel_Key"));
    CAlertViewManager::sharedInstance()->registration(alert);
}

// Closes the composer through the framework controller that presented it. The result and error are
// ignored, so sent, cancelled and failed mails all end the same way.
void CAboutViewController::mailComposeControllerDidFinishWithResultError(MFMailComposeViewController&, int64_t,
                                                                        int64_t) {
    if (auto f = aboutFramework()) f->dismissViewControllerAnimated(true);
}
