/*
 * Declares a view controller that is its own table's data source and delegate as well as the mail
 * composer's delegate, so row counts, cells, taps and the composer's result all arrive at one
 * object. Row numbers are given by Row and row texts are kept in aboutArray_. The table and the
 * version label are only observed through weak pointers, while the web view controller is owned.
 * As in UIKit, loadView comes first, then viewDidLoad, then viewWillAppear before each appearance.
 */
#pragma once
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/ui/MFMailComposeViewController.h"
#include "platform/ui/UIControl.h"
#include "platform/ui/UILabel.h"
#include "platform/ui/UITableView.h"
#include "platform/ui/UIViewController.h"

// A forward declaration is enough here because shared_ptr can hold an incomplete type; code that
// calls through webViewController() must include the full header.
class CWebViewController;

// The information screen: the version line over six entries (the tutorial
// video, the FAQ page, a technical-support mail, a feedback mail, the maker's
// web site and its social-network page). Main thread.
class CAboutViewController : public platform::UIViewController,
                             public platform::UITableViewDataSource,
                             public platform::UITableViewDelegate,
                             public platform::MFMailComposeViewControllerDelegate {
public:
    static constexpr const char* kInterfaceFile = "CAboutViewController";

    // The values run from 0 to 5 in order and are int64_t like the row numbers of an index path,
    // so inserting or moving an entry renumbers those after it.
    enum Row : int64_t { kRowTutorial = 0, kRowFAQ, kRowTechSupport, kRowFeedback, kRowAboutUs, kRowSocialPage };

    // The screen from the interface file of the device's idiom.
    static std::shared_ptr<CAboutViewController> initViewController();
    static void registerInterfaceFiles();

    // The subject of a support (true) or feedback mail from its title text:
    // "(title,edition,version)" straight after a support title, " (edition)"
    // after a feedback title.
    static std::string mailSubject(const std::string& title, bool techSupport, const std::string& edition);

    void loadView() override;
    void viewDidLoad() override;
    void viewWillAppear(bool animated) override;

    void backButtonClick(platform::UIControl& sender);
    void doneButtonClick(platform::UIControl& sender);
    void reloadFeatureData();

    int64_t tableViewNumberOfRowsInSection(platform::UITableView& tableView, int64_t section) override;
    std::shared_ptr<platform::UITableViewCell> tableViewCellForRowAtIndexPath(
        platform::UITableView& tableView, const platform::NSIndexPath& indexPath) override;
    // The optional result leaves room for giving no height of its own for a row.
    std::optional<double> tableViewHeightForRowAtIndexPath(platform::UITableView&,
                                                           const platform::NSIndexPath&) override;
    void tableViewDidSelectRowAtIndexPath(platform::UITableView& tableView,
                                          const platform::NSIndexPath& indexPath) override;

    void emailToDefaultMessage(const std::string& subject, const std::string& body);
    void displayComposerSheetDefaultMessage(const std::string& subject, const std::string& body);
    void launchMailAppOnDeviceDefaultMessage(const std::string& subject, const std::string& body);
    // In MessageUI the composer does not close by itself: its delegate has to dismiss it when this
    // call arrives.
    void mailComposeControllerDidFinishWithResultError(platform::MFMailComposeViewController& controller,
                                                       int64_t result, int64_t error) override;

    // Locks a weak pointer, so the result is null before the table is set and after it has been
    // destroyed; versionLabel() behaves the same way.
    std::shared_ptr<platform::UITableView> contentTableView() const { return contentTableView_.lock(); }
    std::shared_ptr<platform::UILabel> versionLabel() const { return versionLabel_.lock(); }
    const std::vector<std::string>& aboutArray() const { return aboutArray_; }
    const std::string& version() const { return version_; }
    bool isTechSupportClicked() const { return isTechSupportClicked_; }
    std::shared_ptr<CWebViewController> webViewController() const { return webViewController_; }

private:
    // There is no public setter for the weak view pointers, so this friendship is what lets the
    // struct reach them.
    friend struct CAboutInterfaceFile;
    std::shared_ptr<CAboutViewController> self();
    void showUnreachable();
    void openFAQ(const std::string& title);
    static void openOutside(const std::optional<std::string>& address, const char* setting);

    std::weak_ptr<platform::UITableView> contentTableView_;
    std::weak_ptr<platform::UILabel> versionLabel_;
    std::vector<std::string> aboutArray_;
    std::string version_;
    bool isTechSupportClicked_ = false;
    std::shared_ptr<CWebViewController> webViewController_;
};
