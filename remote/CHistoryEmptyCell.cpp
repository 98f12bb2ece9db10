/*
 * Builds the placeholder row for a given width, with a centred title inset 20 points on both
 * sides: a width of 540 gives a 500-point label, which stretches with the row.
 */
#include "remote/CHistoryEmptyCell.h"

using namespace platform;

CHistoryEmptyCell::CHistoryEmptyCell(double width)
    : UITableViewCell(UITableViewCellStyle::Default, kReuseIdentifier), emptyTitleLabel_(std::make_shared<UILabel>()) {
    setFrame(Rect(0, 0, width, 50));
    contentView()->setFrame(bounds());
    addSubview(contentView());
    emptyTitleLabel_->setFrame(Rect(20, 14, width - 40, 21));
    emptyTitleLabel_->setFont(Font::systemFontOfSize(13.0));
    emptyTitleLabel_->setTextAlignment(NSTextAlignment::Center);
    emptyTitleLabel_->setAutoresizingMask(UIViewAutoresizingFlexibleWidth);
    contentView()->addSubview(emptyTitleLabel_);
}
