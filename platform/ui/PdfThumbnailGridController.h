#pragma once
#include <cstdint>
#include <memory>

#include "platform/ui/UITableView.h"
#include "platform/ui/UIViewController.h"

namespace platform {

class PdfDocument;
class PdfThumbnailGridController;
class UIButton;
class UIControl;

// What the thumbnail grid reports: a page chosen, or the grid closed.
class PdfThumbnailGridDelegate {
public:
    virtual ~PdfThumbnailGridDelegate() = default;
    virtual void thumbsViewControllerGotoPage(PdfThumbnailGridController&, int64_t /*page*/) {}
    virtual void dismissThumbsViewController(PdfThumbnailGridController&) {}
};

// The thumbnail grid of a PDF document: a "Done" button and a row per page
// ("page N", with its thumbnail once drawn: the rows shown draw theirs). A tap on a row reports its page,
// then the dismissal; "Done" reports the dismissal alone.
class PdfThumbnailGridController : public UIViewController,
                                   public UITableViewDataSource,
                                   public UITableViewDelegate {
public:
    static constexpr double kRowHeight = 72.0;
    static constexpr double kBarHeight = 44.0;

    explicit PdfThumbnailGridController(std::shared_ptr<PdfDocument> document);

    std::shared_ptr<PdfThumbnailGridDelegate> delegate() const { return delegate_.lock(); }
    void setDelegate(std::weak_ptr<PdfThumbnailGridDelegate> delegate) { delegate_ = std::move(delegate); }
    std::shared_ptr<UITableView> tableView() const { return table_; }

    void loadView() override;
    void viewDidLayoutSubviews() override;

    int64_t tableViewNumberOfRowsInSection(UITableView&, int64_t) override;
    std::shared_ptr<UITableViewCell> tableViewCellForRowAtIndexPath(UITableView&, const NSIndexPath&) override;
    std::optional<double> tableViewHeightForRowAtIndexPath(UITableView&, const NSIndexPath&) override {
        return kRowHeight;
    }
    void tableViewDidSelectRowAtIndexPath(UITableView&, const NSIndexPath&) override;

private:
    void doneTapped(UIControl&);

    std::shared_ptr<PdfDocument> document_;
    std::weak_ptr<PdfThumbnailGridDelegate> delegate_;
    std::shared_ptr<UIButton> doneButton_;
    std::shared_ptr<UITableView> table_;
};

}  // namespace platform
