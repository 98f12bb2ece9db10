/*
 * Builds a menu row of a check mark and a label, and registers a maker for it under its interface
 * file name.
 */
#include "remote/CMoreOperationCell.h"

#include "platform/ui/ViewInterfaceFile.h"

using namespace platform;

CMoreOperationCell::CMoreOperationCell()
    : UITableViewCell(UITableViewCellStyle::Default, kReuseIdentifier),
      checkImgView_(std::make_shared<UIImageView>(Rect(12, 12, 20, 20))),
      operationLabel_(std::make_shared<UILabel>()) {
    setFrame(Rect(0, 0, 260, 44));
    contentView()->setFrame(bounds());
    addSubview(contentView());
    checkImgView_->setImage(UIImage::imageNamed("progress_more_check"));
    operationLabel_->setFrame(Rect(40, 11, 210, 22));
    contentView()->addSubview(checkImgView_);
    contentView()->addSubview(operationLabel_);
}

void CMoreOperationCell::registerInterfaceFile() {
    ViewInterfaceFile::registerOnce(kInterfaceFile, [] { return std::make_shared<CMoreOperationCell>(); });
}

// The image view's hidden flag is the only record of the check, so a row whose mark was never
// hidden reports as checked.
void CMoreOperationCell::describeRowStates(std::vector<std::string>& states) const {
    if (!checkImgView_->isHidden()) states.push_back("checked");
}
