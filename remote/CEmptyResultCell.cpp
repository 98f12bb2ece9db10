#include "remote/CEmptyResultCell.h"

#include "platform/ui/InterfaceFile.h"

using namespace platform;

CEmptyResultCell::CEmptyResultCell(UITableViewCellStyle style, const std::string& reuseIdentifier)
    : UITableViewCell(style, reuseIdentifier), noResultTextLabel_(std::make_shared<UILabel>(Rect(20, 14, 280, 21))) {
    setFrame(Rect(0, 0, 320, 50));
    noResultTextLabel_->setTextAlignment(NSTextAlignment::Center);
    noResultTextLabel_->setTextColor(Color::grayColor());
    addSubview(noResultTextLabel_);
}

void CEmptyResultCell::registerInterfaceFile() {
    if (InterfaceFile::isRegistered(kInterfaceFile)) return;
    InterfaceFile::registerBuilder(kInterfaceFile, [](InterfaceFileContents& contents, const InterfaceFileOwner&) {
        contents.addObject(std::static_pointer_cast<UIView>(std::make_shared<CEmptyResultCell>()));
    });
}
