/*
 * Lays out the hint row as three stacked labels, with both texts centred.
 */
#include "shell/CAssistantFileSelectEmptyCell.h"

using namespace platform;

// The frames meet without overlap: the tip ends at 4 + 30 = 34, where the link starts, and the
// link ends at 34 + 20 = 54, where its line starts.
CAssistantFileSelectEmptyCell::CAssistantFileSelectEmptyCell(const std::string& reuseIdentifier)
    : UITableViewCell(UITableViewCellStyle::Default, reuseIdentifier),
      tipLabel_(std::make_shared<UILabel>(Rect(20, 4, 280, 30))),
      linkLabel_(std::make_shared<UILabel>(Rect(20, 34, 280, 20))),
      linkLineLabel_(std::make_shared<UILabel>(Rect(20, 54, 280, 1))) {
    setFrame(Rect(0, 0, 320, 60));
    tipLabel_->setNumberOfLines(2);
    tipLabel_->setTextAlignment(NSTextAlignment::Center);
    linkLabel_->setTextAlignment(NSTextAlignment::Center);
    contentView()->addSubview(tipLabel_);
    contentView()->addSubview(linkLabel_);
    contentView()->addSubview(linkLineLabel_);
}
