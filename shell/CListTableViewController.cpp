#include "shell/CListTableViewController.h"

#include "platform/services/Bundle.h"
#include "platform/services/MainThread.h"
#include "shell/CNavigationController.h"

using namespace platform;

CListTableViewController::CListTableViewController(double rowHeight, UITableViewStyle style)
    : UITableViewController(style), rowHeight_(rowHeight) {}

std::string CListTableViewController::localized(const std::string& key) {
    return Bundle::mainBundle().localizedString(key, "InfoPlist");
}

void CListTableViewController::viewDidAppear(bool animated) {
    QUILL_MAIN_THREAD("CListTableViewController");
    UITableViewController::viewDidAppear(animated);
    adjustViewFrame();
}

void CListTableViewController::viewDidLayoutSubviews() {
    QUILL_MAIN_THREAD("CListTableViewController");
    UITableViewController::viewDidLayoutSubviews();
    adjustViewFrame();
}

std::shared_ptr<CNavigationController> CListTableViewController::navigation() const {
    return std::dynamic_pointer_cast<CNavigationController>(navigationController());
}
