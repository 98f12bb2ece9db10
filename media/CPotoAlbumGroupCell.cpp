/*
 * Builds the album or group row in code and offers it through the interface-file registry. The
 * constructor puts two sibling views in the content view, one for a filled row and one for the
 * empty-list text, and keeps weak references for the accessors. Loading first registers a factory
 * that runs this constructor, so callers need no registration call of their own.
 */
#include "media/CPotoAlbumGroupCell.h"

#include "platform/ui/ViewInterfaceFile.h"

using namespace platform;

CPotoAlbumGroupCell::CPotoAlbumGroupCell(const std::string& reuseIdentifier)
    : UITableViewCell(UITableViewCellStyle::Default, reuseIdentifier) {
    setFrame(Rect(0, 0, 320, kRowHeight));
    auto group = std::make_shared<UIView>(Rect(0, 0, 320, kRowHeight));
    group->setAutoresizingMask(UIViewAutoresizingFlexibleWidth);
    auto icon = std::make_shared<UIImageView>(Rect(10, 5, 50, 50));
    auto translucent = std::make_shared<UIImageView>(Rect(10, 5, 50, 50));
    // Centred on the icon: 25 + 10 = 10 + 25 across, 20 + 10 = 5 + 25 down.
    auto play = std::make_shared<UIImageView>(Rect(25, 20, 20, 20));
    auto title = std::make_shared<UILabel>(Rect(72, 10, 180, 22));
    auto count = std::make_shared<UILabel>(Rect(72, 32, 180, 18));
    title->setFont(Font::boldSystemFontOfSize(16.0));
    count->setFont(Font::systemFontOfSize(13.0));
    count->setTextColor(Color::grayColor());
    translucent->setHidden(true);
    play->setHidden(true);
    // Later subviews draw over earlier ones, so the icon must precede its overlays.
    for (const std::shared_ptr<UIView>& part : {std::static_pointer_cast<UIView>(icon),
                                                std::static_pointer_cast<UIView>(translucent),
                                                std::static_pointer_cast<UIView>(play),
                                                std::static_pointer_cast<UIView>(title),
                                                std::static_pointer_cast<UIView>(count)}) {
        group->addSubview(part);
    }
    // Kept outside the group, so hiding the group does not hide this text.
    auto empty = std::make_shared<UILabel>(Rect(10, 0, 300, kRowHeight));
    empty->setTextAlignment(NSTextAlignment::Center);
    empty->setTextColor(Color::grayColor());
    empty->setHidden(true);
    contentView()->addSubview(group);
    contentView()->addSubview(empty);
    // The members are weak: until the views are in the tree, only the locals above keep them
    // alive.
    groupView_ = group;
    groupIconImgView_ = icon;
    groupIconTranslueImgView_ = translucent;
    groupIconPlayImgView_ = play;
    groupTitleLabel_ = title;
    groupCountLabel_ = count;
    noGroupTextLabel_ = empty;
}

void CPotoAlbumGroupCell::registerInterfaceFile() {
    ViewInterfaceFile::registerOnce(kInterfaceFile, [] { return std::make_shared<CPotoAlbumGroupCell>(); });
}

std::shared_ptr<CPotoAlbumGroupCell> CPotoAlbumGroupCell::loadFromInterfaceFile() {
    registerInterfaceFile();
    return InterfaceFile::firstObjectOfClass<CPotoAlbumGroupCell>(kInterfaceFile);
}
