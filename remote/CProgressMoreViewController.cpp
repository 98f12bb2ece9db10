/*
 * Shows a list of operation codes as a menu in which at most one can be chosen. The interface
 * file's builder makes the views and hands them to setOutlets, which connects the buttons and the
 * table to the controller. A tap on a row changes the selected code and the button's title, then
 * reloads the table so that the rows are drawn from that code. Both the button and the background
 * end in overlayViewClicked, the button after reporting any choice to the delegate.
 */
#include "remote/CProgressMoreViewController.h"

#include "platform/services/Bundle.h"
#include "platform/ui/InterfaceFile.h"
#include "platform/ui/UIViewAnimation.h"
#include "remote/CMoreOperationCell.h"

using namespace platform;

namespace {
std::string progressMoreLocalized(const std::string& key) { return Bundle::mainBundle().localizedString(key, "InfoPlist"); }
}  // namespace

std::shared_ptr<CProgressMoreViewController> CProgressMoreViewController::initWithOperations(
    std::vector<uint64_t> operations) {
    registerInterfaceFile();
    return std::make_shared<CProgressMoreViewController>(std::move(operations));
}

CProgressMoreViewController::CProgressMoreViewController(std::vector<uint64_t> operations)
    : operationTypeArr_(std::move(operations)) {
    setNibName(std::string(kInterfaceFile));
}

void CProgressMoreViewController::registerInterfaceFile() {
    // Stands before the early return, so the row's interface file is registered even when the
    // menu's own already is.
    CMoreOperationCell::registerInterfaceFile();
    if (InterfaceFile::isRegistered(kInterfaceFile)) return;
    InterfaceFile::registerBuilder(kInterfaceFile, [](InterfaceFileContents& contents, const InterfaceFileOwner& owner) {
        auto root = std::make_shared<UIView>(Rect(0, 0, 320, 480));
        root->setAutoresizingMask(UIViewAutoresizingFlexibleWidth | UIViewAutoresizingFlexibleHeight);
        auto overlay = std::make_shared<UIButton>(root->bounds());
        overlay->setAutoresizingMask(UIViewAutoresizingFlexibleWidth | UIViewAutoresizingFlexibleHeight);
        // Added before the panel, so it lies beneath it and receives only the taps that fall
        // outside.
        root->addSubview(overlay);
        auto center = std::make_shared<UIView>(Rect(30, 100, 260, 280));
        // Flexible margins on all sides keep the panel's size and its place in the middle: 30 +
        // 260 + 30 makes 320 and 100 + 280 + 100 makes 480.
        center->setAutoresizingMask(UIViewAutoresizingFlexibleLeftMargin | UIViewAutoresizingFlexibleRightMargin |
                                    UIViewAutoresizingFlexibleTopMargin | UIViewAutoresizingFlexibleBottomMargin);
        center->setBackgroundColor(Color::clearColor());
        root->addSubview(center);
        // The table's 230 points, a gap of 6 and the button's 44 fill the panel's 280; at 44
        // points a row, five rows fit whole and more have to be scrolled.
        auto table = std::make_shared<UITableView>(Rect(0, 0, 260, 230));
        center->addSubview(table);
        auto select = std::make_shared<UIButton>(Rect(0, 236, 260, 44));
        select->setBackgroundColor(Color::whiteColor());
        center->addSubview(select);
        contents.addObject(root);
        if (auto* menu = owner.as<CProgressMoreViewController>()) {
            // The outlets are weak references, so it is the view tree that keeps these parts alive
            // once the builder returns.
            menu->setView(root);
            menu->setOutlets(overlay, center, table, select);
        }
    });
}

void CProgressMoreViewController::setOutlets(std::shared_ptr<UIButton> overlay, std::shared_ptr<UIView> center,
                                             std::shared_ptr<UITableView> table, std::shared_ptr<UIButton> select) {
    overlayView_ = overlay;
    centerContentView_ = center;
    contentTableView_ = table;
    selectBtn_ = select;
    // Requires a controller owned by a shared_ptr, as initWithOperations makes it.
    auto self = std::static_pointer_cast<CProgressMoreViewController>(shared_from_this());
    overlay->addTarget(self, &CProgressMoreViewController::overlayViewClicked, UIControlEventTouchUpInside);
    select->addTarget(self, &CProgressMoreViewController::selectBtnClicked, UIControlEventTouchUpInside);
    table->setDataSource(std::static_pointer_cast<UITableViewDataSource>(self));
    table->setDelegate(std::static_pointer_cast<UITableViewDelegate>(self));
}

// Matches whole codes, not single bits: 44 is 32 + 8 + 4, clearing the upload history, and 60 adds
// 16 to cover both tabs. A combination not listed, such as 11, has no label.
std::optional<std::string> CProgressMoreViewController::labelKeyOfOperation(uint64_t operation) {
    switch (operation) {
        case 9: return "Progress_More_Menu_Start_Upload_Key";
        case 10: return "Progress_More_Menu_Stop_Upload_Key";
        case 12: return "Progress_More_Menu_Clear_Upload_Key";
        case 44: return "Progress_More_Menu_Clear_Upload_History_Key";
        case 17: return "Progress_More_Menu_Start_Download_Key";
        case 18: return "Progress_More_Menu_Stop_Download_Key";
        case 20: return "Progress_More_Menu_Clear_Download_Key";
        case 52: return "Progress_More_Menu_Clear_Download_History_Key";
        case 60: return "Progress_More_Menu_Clear_All_History_Key";
        default: return std::nullopt;
    }
}

void CProgressMoreViewController::viewDidLoad() {
    if (auto overlay = overlayView()) overlay->setBackgroundColor(Color::white(0.5, 0.3));
    if (auto table = contentTableView()) {
        table->setSeparatorStyle(0);
        table->setCornerRadius(7.0);
    }
    selectedOperation_.reset();
    if (auto select = selectBtn()) select->setTitleForState(progressMoreLocalized("Alert_Button_Cancel_Key"), UIControlStateNormal);
    refreshOperation();
    // Only arms the opening animation; it starts at the first layout that follows.
    shouldBeginningAnimation_ = true;
}

void CProgressMoreViewController::viewDidLayoutSubviews() {
    if (!shouldBeginningAnimation_) return;
    // Layout can run many times, so the flag is cleared at once and the panel grows only on the
    // first pass after loading.
    shouldBeginningAnimation_ = false;
    auto center = centerContentView();
    if (!center) return;
    // The panel starts at 0.9 of its size, 234 of 260 points wide, and grows to full size in the
    // animation.
    center->setLayerScale({kOpeningScale, kOpeningScale, 1.0});
    std::weak_ptr<UIView> weak = center;
    UIView::animateWithDuration(kOpeningDuration, [weak] {
        if (auto c = weak.lock()) c->setLayerScale({1.0, 1.0, 1.0});
    });
}

void CProgressMoreViewController::refreshOperation() {
    if (auto table = contentTableView()) table->reloadData();
}

int64_t CProgressMoreViewController::tableViewNumberOfRowsInSection(UITableView&, int64_t) {
    return static_cast<int64_t>(operationTypeArr_.size());
}

std::shared_ptr<UITableViewCell> CProgressMoreViewController::tableViewCellForRowAtIndexPath(UITableView& tableView,
                                                                                           const NSIndexPath& ip) {
    auto cell = std::dynamic_pointer_cast<CMoreOperationCell>(
        tableView.dequeueReusableCellWithIdentifier(CMoreOperationCell::kReuseIdentifier));
    if (!cell) cell = InterfaceFile::firstObjectOfClass<CMoreOperationCell>(CMoreOperationCell::kInterfaceFile);
    if (!cell) return nullptr;
    if (ip.row() < 0 || ip.row() >= static_cast<int64_t>(operationTypeArr_.size())) return cell;
    uint64_t code = operationTypeArr_[static_cast<size_t>(ip.row())];
    // The choice is kept as a code and not as a row number, so a code listed twice would be marked
    // in both rows.
    bool chosen = selectedOperation_ && *selectedOperation_ == code;
    auto label = cell->operationLabel();
    // Font, colours and check mark are set for both cases, because a reused cell still carries the
    // look of the row it showed before.
    label->setFont(chosen ? Font::boldSystemFontOfSize(15.0) : Font::systemFontOfSize(15.0));
    label->setTextColor(chosen ? Color::blackColor() : Color::grayColor());
    cell->checkImgView()->setHidden(!chosen);
    cell->setBackgroundColor(chosen ? Color::white(0.95, 0.5) : Color::whiteColor());
    if (auto key = labelKeyOfOperation(code)) label->setText(progressMoreLocalized(*key));
    return cell;
}

void CProgressMoreViewController::tableViewDidSelectRowAtIndexPath(UITableView& tableView, const NSIndexPath& ip) {
    if (ip.row() < 0 || ip.row() >= static_cast<int64_t>(operationTypeArr_.size())) return;
    uint64_t code = operationTypeArr_[static_cast<size_t>(ip.row())];
    auto select = selectBtn();
    // A second tap on the chosen row takes the choice back. With codes 9, 10 and 12, tapping row 1
    // selects 10 and titles the button Done; tapping it again clears the choice and restores
    // Cancel.
    if (selectedOperation_ && *selectedOperation_ == code) {
        selectedOperation_.reset();
        if (select) select->setTitleForState(progressMoreLocalized("Alert_Button_Cancel_Key"), UIControlStateNormal);
    } else {
        selectedOperation_ = code;
        if (select) select->setTitleForState(progressMoreLocalized("NavBar_Button_Done_Key"), UIControlStateNormal);
    }
    tableView.deselectRowAtIndexPath(ip, false);
    // Reloads the whole table, since moving the choice changes two rows: the one that loses the
    // mark and the one that gains it.
    refreshOperation();
}

void CProgressMoreViewController::selectBtnClicked(UIControl& sender) {
    // Keeps the menu alive to the end of the method, as the delegate may drop its last owner
    // during the call.
    auto keep = shared_from_this();
    if (selectedOperation_) {
        if (auto d = delegate()) d->CProgressMoreOperationDidSelectedOperation(*selectedOperation_);
    }
    // Runs with or without a choice, so the delegate hears of the choice first and then that the
    // menu is done.
    overlayViewClicked(sender);
}

void CProgressMoreViewController::overlayViewClicked(UIControl&) {
    auto keep = shared_from_this();
    if (auto d = delegate()) {
        d->CProgressMoreOperationCanceledSelect();
    } else if (auto v = viewIfLoaded()) {
        v->removeFromSuperview();
    }
}
