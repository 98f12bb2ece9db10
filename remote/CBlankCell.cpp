#include "remote/CBlankCell.h"

#include "platform/ui/InterfaceFile.h"

using namespace platform;

CBlankCell::CBlankCell(UITableViewCellStyle style, const std::string& reuseIdentifier)
    : UITableViewCell(style, reuseIdentifier),
      backgroudImage_(std::make_shared<UIImageView>(Rect(0, 0, 320, 50))),
      titleLabel_(std::make_shared<UILabel>(Rect(20, 14, 280, 21))) {
    setFrame(Rect(0, 0, 320, 50));
    titleLabel_->setTextAlignment(NSTextAlignment::Center);
    titleLabel_->setTextColor(Color::grayColor());
    addSubview(backgroudImage_);
    addSubview(titleLabel_);
}

void CBlankCell::registerInterfaceFile() {
    if (InterfaceFile::isRegistered(kInterfaceFile)) return;
    InterfaceFile::registerBuilder(kInterfaceFile, [](InterfaceFileContents& contents, const InterfaceFileOwner&) {
        contents.addObject(std::static_pointer_cast<UIView>(std::make_shared<CBlankCell>()));
    });
}
