/*
 * Lays out a 320 by 50 row with one grey label and registers its builder.
 */
#include "remote/CEmptyResultCell.h"

#include "platform/ui/ViewInterfaceFile.h"

using namespace platform;

CEmptyResultCell::CEmptyResultCell(UITableViewCellStyle style, const std::string& reuseIdentifier)
    : UITableViewCell(style, reuseIdentifier), noResultTextLabel_(std::make_shared<UILabel>(Rect(20, 14, 280, 21))) {
    // The label spans 20 to 300 of the 320 points, so its centred text sits mid-row.
    setFrame(Rect(0, 0, 320, 50));
    noResultTextLabel_->setTextAlignment(NSTextAlignment::Center);
    noResultTextLabel_->setTextColor(Color::grayColor());
    addSubview(noResultTextLabel_);
}

void CEmptyResultCell::registerInterfaceFile() {
    ViewInterfaceFile::registerOnce(kInterfaceFile, [] { return std::make_shared<CEmptyResultCell>(); });
}
