/*
 * Builds a fixed row of 320 by 60 points from a bottom line, a label and two images, all placed by
 * absolute frames. The constructor frames the line itself and leaves the other three parts to
 * defaultLayout.
 */
#include "remote/CAddNewServerCell.h"

using namespace platform;

CAddNewServerCell::CAddNewServerCell(UITableViewCellStyle style, const std::string& reuseIdentifier)
    : UITableViewCell(style, reuseIdentifier),
      lineImage_(std::make_shared<UIImageView>(Rect(0, 59, 320, 1))),
      serverNameLabel_(std::make_shared<UILabel>()),
      serverImage_(std::make_shared<UIImageView>()),
      arrowImage_(std::make_shared<UIImageView>()) {
    setFrame(Rect(0, 0, 320, 60));
    // The platform's content view goes in first, behind the parts, so it
    // never covers the mark's button.
    addSubview(contentView());
    for (const std::shared_ptr<UIView>& part :
         std::vector<std::shared_ptr<UIView>>{lineImage_, serverNameLabel_, serverImage_, arrowImage_}) {
        addSubview(part);
    }
    defaultLayout();
}

// Sets plain constants, so a repeated call just puts the three parts back.
void CAddNewServerCell::defaultLayout() {
    serverImage_->setFrame(Rect(16, 9, 30, 31));
    arrowImage_->setFrame(Rect(291, 18, 9, 13));
    serverNameLabel_->setFrame(Rect(20, 19, 263, 21));
}
