/*
 * Builds a 320 by 50 row, a gray centred label over a background image, and registers a builder
 * that makes such rows with the default style and reuse identifier.
 */
#include "remote/CBlankCell.h"

#include "platform/ui/ViewInterfaceFile.h"

using namespace platform;

CBlankCell::CBlankCell(UITableViewCellStyle style, const std::string& reuseIdentifier)
    : UITableViewCell(style, reuseIdentifier),
      backgroudImage_(std::make_shared<UIImageView>(Rect(0, 0, 320, 50))),
      titleLabel_(std::make_shared<UILabel>(Rect(20, 14, 280, 21))) {
    setFrame(Rect(0, 0, 320, 50));
    titleLabel_->setTextAlignment(NSTextAlignment::Center);
    titleLabel_->setTextColor(Color::grayColor());
    // Added before the label so that the image lies behind the text.
    addSubview(backgroudImage_);
    addSubview(titleLabel_);
}

void CBlankCell::registerInterfaceFile() {
    ViewInterfaceFile::registerOnce(kInterfaceFile, [] { return std::make_shared<CBlankCell>(); });
}
