/*
 * Lists a document's pages in a table, one row per page, and passes the user's choice to a weakly
 * held delegate. loadView builds the button and the table, and the first layout pass loads the
 * rows. Each row then looks in the shared cache for its picture and asks for a drawing when there
 * is none. Rows count from 0 and pages from 1, so the cell and the tap both add one.
 */
#include "platform/ui/PdfThumbnailGridController.h"

#include "platform/imaging/PdfDocument.h"
#include "platform/ui/PdfPageContentView.h"
#include "platform/ui/PdfThumbnailCache.h"
#include "platform/ui/UIButton.h"
#include "platform/ui/UIImageView.h"
#include "platform/ui/UILabel.h"
#include "platform/ui/UITableViewCell.h"

namespace platform {

PdfThumbnailGridController::PdfThumbnailGridController(std::shared_ptr<PdfDocument> document)
    : document_(std::move(document)) {}

void PdfThumbnailGridController::loadView() {
    auto root = std::make_shared<UIView>(Rect(0, 0, 320, 480));
    root->setBackgroundColor(Color::whiteColor());
    root->setAutoresizingMask(UIViewAutoresizingFlexibleWidth | UIViewAutoresizingFlexibleHeight);
    doneButton_ = UIButton::buttonWithType(UIButtonType::System);
    doneButton_->setTitleForState("Done", UIControlStateNormal);
    // The button and the table delegate need a pointer of this class. shared_from_this throws
    // unless a shared_ptr already owns the controller, so the view can't be loaded from the
    // constructor.
    auto self = std::static_pointer_cast<PdfThumbnailGridController>(shared_from_this());
    doneButton_->addTarget(self, &PdfThumbnailGridController::doneTapped, UIControlEventTouchUpInside);
    root->addSubview(doneButton_);
    table_ = std::make_shared<UITableView>(Rect(0, kBarHeight, 320, 480 - kBarHeight));
    table_->setRowHeight(kRowHeight);
    table_->setDataSource(std::weak_ptr<UITableViewDataSource>(self));
    table_->setDelegate(self);
    root->addSubview(table_);
    setView(root);
}

void PdfThumbnailGridController::viewDidLayoutSubviews() {
    const Rect b = view()->bounds();
    doneButton_->setFrame(Rect(b.width() - 80, 0, 80, kBarHeight));
    // The height is held at zero or more: a view 30 high would otherwise give the table 30 - 44 =
    // -14.
    table_->setFrame(Rect(0, kBarHeight, b.width(), std::max(0.0, b.height() - kBarHeight)));
    // Layout can run many times; once the table has its data, later passes only move the frames.
    if (!table_->hasLoadedData()) table_->reloadData();
}

int64_t PdfThumbnailGridController::tableViewNumberOfRowsInSection(UITableView&, int64_t) {
    // Without a document there are no rows, which is what lets the cell method use document_
    // unchecked.
    return document_ ? document_->pageCount() : 0;
}

std::shared_ptr<UITableViewCell> PdfThumbnailGridController::tableViewCellForRowAtIndexPath(
    UITableView& table, const NSIndexPath& indexPath) {
    static const std::string kIdentifier = "PdfThumbCell";
    auto cell = table.dequeueReusableCellWithIdentifier(kIdentifier);
    if (!cell) cell = std::make_shared<UITableViewCell>(UITableViewCellStyle::Default, kIdentifier);
    const int64_t page = indexPath.row() + 1;
    cell->textLabel()->setText("page " + std::to_string(page));
    // The tag says which page the cell stands for now. Set it before the drawing is asked for, as
    // the callback compares against it.
    cell->setTag(page);
    // A thumbnail is made only for a row shown, once, and kept in the cache.
    const std::string key = PdfThumbnailCache::thumbKey(document_->guid(), page, PdfPageContentView::kThumbSide,
                                                        PdfPageContentView::kThumbSide);
    auto image = PdfThumbnailCache::sharedInstance()->objectForKey(key);
    // Set even when null, or a reused cell would go on showing its former page's picture.
    cell->imageView()->setImage(image);
    if (!image) {
        std::weak_ptr<UITableViewCell> weak = cell;
        PdfPageContentView::drawThumbnail(document_->fileURL(), page, document_->password(), document_->guid(),
                                          [weak, page](const std::shared_ptr<UIImage>& drawn) {
                                              // The cell may show another page by now.
                                              auto shown = weak.lock();
                                              // If the cell asked for page 3 and was then reused
                                              // for page 9, its tag is 9 and the picture of page 3
                                              // is dropped.
                                              if (shown && shown->tag() == page) shown->imageView()->setImage(drawn);
                                          });
    }
    return cell;
}

void PdfThumbnailGridController::tableViewDidSelectRowAtIndexPath(UITableView&, const NSIndexPath& indexPath) {
    // The delegate may let go of the last reference while dismissing, so this one keeps the
    // controller alive until both calls return.
    auto keep = shared_from_this();
    if (auto d = delegate()) {
        d->thumbsViewControllerGotoPage(*this, indexPath.row() + 1);
        d->dismissThumbsViewController(*this);
    }
}

void PdfThumbnailGridController::doneTapped(UIControl&) {
    auto keep = shared_from_this();
    if (auto d = delegate()) d->dismissThumbsViewController(*this);
}

}  // namespace platform
