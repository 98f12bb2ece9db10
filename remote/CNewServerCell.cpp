/*
 * Builds the six rows of the server form in code and registers them together as one interface
 * file. The constructors set the row's frame, then make the parts through one helper, which puts
 * them into the content view and hands them back for the row's public fields. Parts added later
 * lie above earlier ones, which is how a button can cover the picture and label it serves.
 */
#include "remote/CNewServerCell.h"

#include "platform/ui/InterfaceFile.h"

using namespace platform;

namespace {

// Puts a part into the row's content view, which goes into the row at once
// (the platform's cell would add it only at its first layout).
template <class T>
std::shared_ptr<T> part(UITableViewCell& cell, std::shared_ptr<T> view) {
    // Only the first part finds the content view without a superview; later parts skip this step.
    if (!cell.contentView()->superviewPointer()) cell.addSubview(cell.contentView());
    cell.contentView()->addSubview(view);
    return view;
}

}  // namespace

void CNewServerCell::registerInterfaceFile() {
    if (InterfaceFile::isRegistered(kInterfaceFile)) return;
    // The rows are made inside the builder, so each run of it gives new ones.
    InterfaceFile::registerBuilder(kInterfaceFile, [](InterfaceFileContents& contents, const InterfaceFileOwner&) {
        contents.addObject(std::static_pointer_cast<UIView>(std::make_shared<CNewServerSwitchCell>()));
        contents.addObject(std::static_pointer_cast<UIView>(std::make_shared<CNewServerLongCell>()));
        contents.addObject(std::static_pointer_cast<UIView>(std::make_shared<CNewServerShortCell>()));
        contents.addObject(std::static_pointer_cast<UIView>(std::make_shared<CNewServerLoginSelectCell>()));
        contents.addObject(std::static_pointer_cast<UIView>(std::make_shared<CNewServerKeyFileCell>()));
        contents.addObject(std::static_pointer_cast<UIView>(std::make_shared<CNewServerButtonCell>()));
    });
}

CNewServerSwitchCell::CNewServerSwitchCell() : UITableViewCell(UITableViewCellStyle::Default, "ServerTypeCell") {
    setFrame(Rect(0, 0, 320, 44));
    const char* names[] = {"FTP", "FTPS", "SFTP"};
    for (int i = 0; i < 3; ++i) {
        // Columns are 100 points apart: i = 1 gives x = 120, with the picture at 120, the label at
        // 144 and the button over both from 120 to 210, 10 points short of the next column.
        const double x = 20 + i * 100;
        auto image = part(*this, std::make_shared<UIImageView>(Rect(x, 12, 20, 20)));
        auto label = part(*this, std::make_shared<UILabel>(Rect(x + 24, 12, 60, 20)));
        label->setText(names[i]);
        label->setTextColor(Color::whiteColor());
        auto button = part(*this, std::make_shared<UIButton>(Rect(x, 0, 90, 44)));
        button->setTitleForState(std::string(names[i]), UIControlStateNormal);
        (i == 0 ? ftpImageView : i == 1 ? ftpsImageView : sftpImageView) = image;
        (i == 0 ? ftpLabel : i == 1 ? ftpsLabel : sftpLabel) = label;
        (i == 0 ? ftpButton : i == 1 ? ftpsButton : sftpButton) = button;
    }
}

void CNewServerSwitchCell::setEditEnable(bool enable) {
    for (auto& button : {ftpButton, ftpsButton, sftpButton}) button->setEnabled(enable);
}

// The field's width places the parts on its right: 230 gives a background from 10 to 310 and an
// info button from 280 to 310, while 110 moves both right edges to 190.
CNewServerFieldCell::CNewServerFieldCell(double fieldWidth) {
    setFrame(Rect(0, 0, 320, 78));
    backgroundImageView = part(*this, std::make_shared<UIImageView>(Rect(10, 17, fieldWidth + 70, 44)));
    iconImageView = part(*this, std::make_shared<UIImageView>(Rect(18, 27, 24, 24)));
    fieldTextField = part(*this, std::make_shared<UITextField>(Rect(50, 17, fieldWidth, 44)));
    infoImageView = part(*this, std::make_shared<UIImageView>(Rect(fieldWidth + 54, 29, 20, 20)));
    infoButton = part(*this, std::make_shared<UIButton>(Rect(fieldWidth + 50, 17, 30, 44)));
}

// Makes only the title; loginSegment stays null until the editor sets it.
CNewServerLoginSelectCell::CNewServerLoginSelectCell() {
    setFrame(Rect(0, 0, 320, 78));
    loginTitleLabel = part(*this, std::make_shared<UILabel>(Rect(10, 17, 300, 44)));
}

CNewServerKeyFileCell::CNewServerKeyFileCell() {
    setFrame(Rect(0, 0, 320, 78));
    checkImageView = part(*this, std::make_shared<UIImageView>(Rect(18, 27, 24, 24)));
    keyLabel = part(*this, std::make_shared<UILabel>(Rect(50, 17, 220, 44)));
    infoImageView = part(*this, std::make_shared<UIImageView>(Rect(284, 29, 20, 20)));
    infoButton = part(*this, std::make_shared<UIButton>(Rect(280, 17, 30, 44)));
    // Added last so that it covers the check picture and the key label; it ends at 270, which
    // leaves the info button at 280 its own taps.
    checkButton = part(*this, std::make_shared<UIButton>(Rect(10, 17, 260, 44)));
}

CNewServerButtonCell::CNewServerButtonCell() {
    setFrame(Rect(0, 0, 320, 78));
    connectLabel = part(*this, std::make_shared<UILabel>(Rect(10, 17, 300, 44)));
    connectLabel->setTextAlignment(NSTextAlignment::Center);
    // Has the label's frame and comes after it, so the button receives taps anywhere on the label.
    connectButton = part(*this, std::make_shared<UIButton>(Rect(10, 17, 300, 44)));
}
