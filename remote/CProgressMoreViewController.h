#pragma once
#include <cstdint>
#include <memory>
#include <optional>
#include <vector>

#include "platform/ui/UIButton.h"
#include "platform/ui/UITableView.h"
#include "platform/ui/UIViewController.h"

// What the operations menu reports to the progress screen; both optional.
class CProgressMoreOperationDelegate {
public:
    virtual ~CProgressMoreOperationDelegate() = default;
    virtual void CProgressMoreOperationDidSelectedOperation(uint64_t operation) { (void)operation; }
    // The menu is done (after a choice too): its user takes it off the
    // screen. Without a delegate the menu takes its own view away.
    virtual void CProgressMoreOperationCanceledSelect() {}
};

// The progress screen's operations menu: a short list of bulk operations
// over a dimmed background, one of which can be chosen (with a check mark),
// and a button that carries the choice out or, with none, cancels.
//
// Operation codes are bit sets: 1 start, 2 stop, 4 clear, 8 upload tab,
// 16 download tab, 32 history.
class CProgressMoreViewController : public platform::UIViewController,
                                    public platform::UITableViewDataSource,
                                    public platform::UITableViewDelegate {
public:
    static constexpr const char* kInterfaceFile = "CProgressMoreViewController";
    static constexpr double kRowHeight = 44.0;
    static constexpr double kOpeningScale = 0.9;
    static constexpr double kOpeningDuration = 0.2;

    // Makes the menu over the codes, in display order.
    static std::shared_ptr<CProgressMoreViewController> initWithOperations(std::vector<uint64_t> operations);
    explicit CProgressMoreViewController(std::vector<uint64_t> operations);
    static void registerInterfaceFile();
    // The label key of a code; empty for a code the menu does not know.
    static std::optional<std::string> labelKeyOfOperation(uint64_t operation);

    std::shared_ptr<platform::UIButton> overlayView() const { return overlayView_.lock(); }
    std::shared_ptr<platform::UIView> centerContentView() const { return centerContentView_.lock(); }
    std::shared_ptr<platform::UITableView> contentTableView() const { return contentTableView_.lock(); }
    std::shared_ptr<platform::UIButton> selectBtn() const { return selectBtn_.lock(); }
    const std::vector<uint64_t>& operationTypeArr() const { return operationTypeArr_; }
    std::optional<uint64_t> selectedOperation() const { return selectedOperation_; }
    std::shared_ptr<CProgressMoreOperationDelegate> delegate() const { return delegate_.lock(); }
    void setDelegate(std::weak_ptr<CProgressMoreOperationDelegate> delegate) { delegate_ = std::move(delegate); }

    void refreshOperation();
    void selectBtnClicked(platform::UIControl& sender);
    void overlayViewClicked(platform::UIControl& sender);

    void viewDidLoad() override;
    void viewDidLayoutSubviews() override;

    int64_t tableViewNumberOfRowsInSection(platform::UITableView& tableView, int64_t section) override;
    std::shared_ptr<platform::UITableViewCell> tableViewCellForRowAtIndexPath(
        platform::UITableView& tableView, const platform::NSIndexPath& indexPath) override;
    std::optional<double> tableViewHeightForRowAtIndexPath(platform::UITableView&,
                                                           const platform::NSIndexPath&) override {
        return kRowHeight;
    }
    void tableViewDidSelectRowAtIndexPath(platform::UITableView& tableView,
                                          const platform::NSIndexPath& indexPath) override;

    // Outlets, connected by the interface file.
    void setOutlets(std::shared_ptr<platform::UIButton> overlay, std::shared_ptr<platform::UIView> center,
                    std::shared_ptr<platform::UITableView> table, std::shared_ptr<platform::UIButton> select);

private:
    std::weak_ptr<platform::UIButton> overlayView_;
    std::weak_ptr<platform::UIView> centerContentView_;
    std::weak_ptr<platform::UITableView> contentTableView_;
    std::weak_ptr<platform::UIButton> selectBtn_;
    std::vector<uint64_t> operationTypeArr_;
    std::optional<uint64_t> selectedOperation_;
    std::weak_ptr<CProgressMoreOperationDelegate> delegate_;
    bool shouldBeginningAnimation_ = false;
};
