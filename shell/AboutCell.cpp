/*
 * Builds the about row in code and registers it as an interface file.
 */
#include "shell/AboutCell.h"

#include "platform/ui/ViewInterfaceFile.h"

using namespace platform;

AboutCell::AboutCell() : UITableViewCell(UITableViewCellStyle::Default, kReuseIdentifier) {
    setFrame(Rect(0, 0, 320, kRowHeight));
    // Centred in the 50-point row: 10 above, 30 of icon, 10 below.
    auto icon = std::make_shared<UIImageView>(Rect(15, 10, 30, 30));
    auto label = std::make_shared<UILabel>(Rect(60, 0, 245, kRowHeight));
    contentView()->addSubview(icon);
    contentView()->addSubview(label);
    // The members are weak; the content view keeps both parts alive.
    classImageView_ = icon;
    nameLabel_ = label;
}

void AboutCell::registerInterfaceFile() {
    ViewInterfaceFile::registerOnce(kInterfaceFile, [] { return std::make_shared<AboutCell>(); });
}

std::shared_ptr<AboutCell> AboutCell::loadFromInterfaceFile() {
    // Registering first lets callers load the cell without any setup.
    registerInterfaceFile();
    return InterfaceFile::firstObjectOfClass<AboutCell>(kInterfaceFile);
}
