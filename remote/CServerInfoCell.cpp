/*
 * Builds a server row from seven subviews and places them by fixed frames inside a 320 by 60 row.
 * Both layouts go through one placing method, which differs between them only in a sideways shift
 * and in whether the mark and its button are hidden. The name and address reach their labels only
 * during that placing, so whoever sets new strings has to run a layout afterwards.
 */
#include "remote/CServerInfoCell.h"

#include "platform/ui/InterfaceFile.h"
#include "platform/ui/UITableView.h"
#include "remote/CAddNewServerCell.h"

using namespace platform;

CServerInfoCell::CServerInfoCell(UITableViewCellStyle style, const std::string& reuseIdentifier)
    : CTwoLayoutCell(style, reuseIdentifier),
      lineImage_(std::make_shared<UIImageView>()),
      serverNameScrollLable_(CScrollLabel::initWithFrame(Rect(48, 7, 235, 23))),
      serverDescriptionScrollLable_(CScrollLabel::initWithFrame(Rect(48, 34, 235, 23))),
      serverImage_(std::make_shared<UIImageView>()),
      arrowImage_(std::make_shared<UIImageView>()),
      selectImage_(std::make_shared<UIImageView>()),
      selectButton_(std::make_shared<UIButton>()) {
    setFrame(Rect(0, 0, 320, 60));
    // The order is also the stacking order: the button goes in last and so lies above the icon and
    // the mark.
    for (const std::shared_ptr<UIView>& part :
         std::vector<std::shared_ptr<UIView>>{lineImage_, serverNameScrollLable_, serverDescriptionScrollLable_,
                                              serverImage_, arrowImage_, selectImage_, selectButton_}) {
        addSubview(part);
    }
    defaultLayout();
}

CServerInfoCell::~CServerInfoCell() = default;

void CServerInfoCell::registerInterfaceFile() {
    if (InterfaceFile::isRegistered(kInterfaceFile)) return;
    InterfaceFile::registerBuilder(kInterfaceFile, [](InterfaceFileContents& contents, const InterfaceFileOwner&) {
        // Without a reuse identifier: the list makes its rows afresh on every
        // request, so a dropped row is let go instead of kept for reuse.
        contents.addObject(std::static_pointer_cast<UIView>(
            std::make_shared<CServerInfoCell>(UITableViewCellStyle::Default, std::string())));
        contents.addObject(std::static_pointer_cast<UIView>(
            std::make_shared<CAddNewServerCell>(UITableViewCellStyle::Default, std::string())));
    });
}

void CServerInfoCell::defaultLayout() { placeParts(false); }

void CServerInfoCell::editLayout() { placeParts(true); }

void CServerInfoCell::placeParts(bool editing) {
    // Edit mode moves the icon and the labels right, making room for the mark.
    const double shift = editing ? 32 : 0;
    lineImage_->setFrame(Rect(0, 59, 320, 1));
    // Editing moves the left edge from 48 to 80 and cuts the width from 235 to 203, so the right
    // edge stays at 283, short of the arrow at 291.
    serverNameScrollLable_->reFrameWithText(Rect(48 + shift, 7, 235 - shift, 23), serverName_);
    serverDescriptionScrollLable_->reFrameWithText(Rect(48 + shift, 34, 235 - shift, 23), serverDescription_);
    serverImage_->setFrame(Rect(16 + shift, 20, 24, 25));
    arrowImage_->setFrame(Rect(291, 25, 9, 13));
    selectImage_->setFrame(Rect(14, 22, 22, 22));
    selectImage_->setHidden(!editing);
    selectButton_->setFrame(Rect(0, 0, 83, 60));
    selectButton_->setHidden(!editing);
}

