/*
 * Places the option's name at x 15 to 185 and the right-aligned choice at 185 to 305 of a
 * 320-point row.
 */
#include "shell/CSettingSortMethodCellTableViewCell.h"

using namespace platform;

CSettingSortMethodCellTableViewCell::CSettingSortMethodCellTableViewCell()
    : labelTitle_(std::make_shared<UILabel>(Rect(15, 13, 170, 24))),
      labelSetting_(std::make_shared<UILabel>(Rect(185, 13, 120, 24))) {
    setFrame(Rect(0, 0, 320, 50));
    labelSetting_->setTextAlignment(NSTextAlignment::Right);
    contentView()->addSubview(labelTitle_);
    contentView()->addSubview(labelSetting_);
}
