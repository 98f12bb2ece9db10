/*
 * Selecting a row of the list pushes a detail screen for that server, and answering the detail's
 * "Saved" alert pops back to the list. Each controller is the delegate of the alerts it raises.
 * The servers vector is the source of the rows, so code that changes it must also update the
 * table. Tests depend on the captions, the frames and the order of the subviews, so a change to
 * the layout here can break them.
 */
#pragma once
// A small application built from the view layer for the driver and console
// tests: a navigation stack with a list of servers (rows that open a detail
// screen, swipe to delete, an "Add" bar button that asks for a name in an
// alert), and a detail screen with a field, a switch, a "Save" button, and a
// bottom item whose caption lies under a plain overlay button.
#include <memory>
#include <string>
#include <vector>

#include "platform/ui/UIAlertView.h"
#include "platform/ui/UIButton.h"
#include "platform/ui/UILabel.h"
#include "platform/ui/UINavigationController.h"
#include "platform/ui/UISwitch.h"
#include "platform/ui/UITableViewController.h"
#include "platform/ui/UITextField.h"
#include "platform/ui/UIWindow.h"

namespace quilltest {

class DemoDetail : public platform::UIViewController, public platform::UIAlertViewDelegate {
public:
    // The title is read from server_, since the parameter has already been moved from when the
    // body runs.
    explicit DemoDetail(std::string server) : server_(std::move(server)) { setTitle(server_); }
    // Notes what reached the controller, in order: "upload" for a tap on the bottom item, "ok" for
    // an answered alert.
    std::vector<std::string> events;
    // Null until viewDidLoad has run, as is passive below.
    std::shared_ptr<platform::UITextField> nameField;
    std::shared_ptr<platform::UISwitch> passive;

    void viewDidLoad() override {
        using namespace platform;
        auto v = view();
        // The subviews are added in the order field, label, switch, Save, bottom item. Tests fetch
        // Save as subviews()[3], so a new view belongs after it.
        nameField = std::make_shared<UITextField>(Rect(10, 60, 300, 30));
        nameField->setPlaceholder("Name");
        v->addSubview(nameField);
        auto label = std::make_shared<UILabel>(Rect(10, 100, 200, 30));
        label->setText("Passive mode");
        v->addSubview(label);
        passive = std::make_shared<UISwitch>(Rect(250, 100, 0, 0));
        v->addSubview(passive);
        auto save = std::make_shared<UIButton>(Rect(10, 150, 100, 40));
        save->setTitleForState("Save", UIControlStateNormal);
        // shared_from_this needs an object already owned by a shared_ptr. That holds here in
        // viewDidLoad but would not in the constructor.
        save->addTarget(std::static_pointer_cast<DemoDetail>(shared_from_this()), &DemoDetail::saveClicked,
                        UIControlEventTouchUpInside);
        v->addSubview(save);
        // A bottom item: an image and caption under a plain button that takes the touch.
        auto item = std::make_shared<UIView>(Rect(0, 500, 80, 50));
        auto caption = std::make_shared<UILabel>(Rect(0, 32, 80, 14));
        caption->setText("Upload");
        // Covers the item's whole 80 by 50 area and is added after the caption, so it lies on top:
        // a touch at the caption's middle, (40, 39), lands on this button. It has no title, which
        // leaves the caption as the name to tap by.
        auto overlay = std::make_shared<UIButton>(Rect(0, 0, 80, 50));
        overlay->addTarget(std::static_pointer_cast<DemoDetail>(shared_from_this()), &DemoDetail::uploadClicked,
                           UIControlEventTouchUpInside);
        item->addSubview(caption);
        item->addSubview(overlay);
        v->addSubview(item);
    }
    void saveClicked(platform::UIControl&) {
        // The message is the name plus a suffix when the switch is on: "backup" gives "backup
        // (passive)", or plain "backup" when it is off.
        auto alert = std::make_shared<platform::UIAlertView>(
            "Saved", nameField->text() + (passive->isOn() ? " (passive)" : ""),
            std::static_pointer_cast<DemoDetail>(shared_from_this()), "OK");
        alert->show();
    }
    void uploadClicked(platform::UIControl&) { events.push_back("upload"); }
    // The alert has the single button "OK", so the index is not looked at. The controller must sit
    // in a navigation stack, as the pop uses it unchecked.
    void alertViewClickedButtonAtIndex(platform::UIAlertView&, int64_t) override {
        events.push_back("ok");
        navigationController()->popViewControllerAnimated(true);
    }

private:
    std::string server_;
};

class DemoList : public platform::UITableViewController, public platform::UIAlertViewDelegate {
public:
    // The position in this vector is the row number. Tests also read and refill it directly,
    // followed by reloadData.
    std::vector<std::string> servers{"ftp.example.com", "sftp.example.org", "files.local"};

    void viewDidLoad() override {
        using namespace platform;
        setTitle("Servers");
        // The handler is kept by a bar button item that belongs to this controller, so a strong
        // pointer in it would form a cycle and keep the controller alive.
        std::weak_ptr<UIViewController> weak = weak_from_this();
        navigationItem()->setRightBarButtonItem(
            UIBarButtonItem::itemWithTitle("Add", UIBarButtonItemStyle::Plain, [weak](UIBarButtonItem&) {
                auto self = std::static_pointer_cast<DemoList>(weak.lock());
                if (!self) return;
                auto alert = std::make_shared<UIAlertView>("New server", "", self, "Cancel",
                                                           std::vector<std::string>{"Add"});
                // Gives the alert the text field that the click handler below reads as field 0.
                alert->setAlertViewStyle(UIAlertViewStyle::PlainTextInput);
                alert->show();
            }));
    }
    int64_t tableViewNumberOfRowsInSection(platform::UITableView&, int64_t) override {
        return static_cast<int64_t>(servers.size());
    }
    std::shared_ptr<platform::UITableViewCell> tableViewCellForRowAtIndexPath(platform::UITableView& table,
                                                                              const platform::NSIndexPath& ip) override {
        using namespace platform;
        auto cell = table.dequeueReusableCellWithIdentifier("Server");
        if (!cell) cell = std::make_shared<UITableViewCell>(UITableViewCellStyle::Default, "Server");
        // Set for reused cells too, since a dequeued cell may still carry the text of another row.
        cell->textLabel()->setText(servers[ip.row()]);
        cell->setAccessoryType(UITableViewCellAccessoryType::DisclosureIndicator);
        return cell;
    }
    void tableViewDidSelectRowAtIndexPath(platform::UITableView& table, const platform::NSIndexPath& ip) override {
        table.deselectRowAtIndexPath(ip, true);
        // The detail gets its own copy of the name, so later changes to servers do not affect an
        // open screen.
        navigationController()->pushViewController(std::make_shared<DemoDetail>(servers[ip.row()]), true);
    }
    void tableViewCommitEditingStyleForRowAtIndexPath(platform::UITableView& table,
                                                      platform::UITableViewCellEditingStyle,
                                                      const platform::NSIndexPath& ip) override {
        // The vector shrinks before the table is told, because the table takes its row count from
        // it. The editing style is ignored: whichever is committed deletes the row.
        servers.erase(servers.begin() + ip.row());
        table.deleteRowsAtIndexPaths({ip}, platform::UITableViewRowAnimation::Automatic);
    }
    void alertViewClickedButtonAtIndex(platform::UIAlertView& alert, int64_t index) override {
        // Cancel fails the first test and an empty name the second, so neither adds a row. A name
        // made of spaces or one already in the list is accepted as typed.
        if (index == alert.firstOtherButtonIndex() && !alert.textFieldAtIndex(0)->text().empty()) {
            servers.push_back(alert.textFieldAtIndex(0)->text());
            tableView()->reloadData();
        }
    }
};

// The demo in a key window.
inline std::shared_ptr<platform::UIWindow> showDemo(std::shared_ptr<DemoList>& list) {
    // Replaces whatever the caller's pointer held, giving the test direct access to the list. It
    // is the root of a navigation controller, which its row selection needs for pushing.
    list = std::make_shared<DemoList>();
    auto nav = std::make_shared<platform::UINavigationController>(list);
    auto window = std::make_shared<platform::UIWindow>();
    window->setRootViewController(nav);
    window->makeKeyAndVisible();
    return window;
}

}  // namespace quilltest
