/*
 * Builds the history row in code and registers it, with the placeholder row, under one interface
 * file name for the phone and one for the pad. The constructor lays the parts out for a width of
 * 320, and the builder then sets the width of the device's form. Asking for the file name
 * registers the builders first, so the name can be loaded at once.
 */
#include "remote/CHistoryCell.h"

#include "platform/services/Device.h"
#include "platform/ui/InterfaceFile.h"
#include "platform/ui/ScreenDescription.h"
#include "remote/CHistoryEmptyCell.h"

using namespace platform;

namespace {
std::shared_ptr<UILabel> historyCellMakeLabel(const Rect& frame, double fontSize) {
    auto label = std::make_shared<UILabel>();
    label->setFrame(frame);
    label->setFont(Font::systemFontOfSize(fontSize));
    return label;
}

void build(InterfaceFileContents& contents, double width) {
    auto row = std::make_shared<CHistoryCell>();
    row->setFrame(Rect(0, 0, width, 50));
    contents.addObject(std::static_pointer_cast<UIView>(row));
    contents.addObject(std::static_pointer_cast<UIView>(std::make_shared<CHistoryEmptyCell>(width)));
}
}  // namespace

CHistoryCell::CHistoryCell()
    : UITableViewCell(UITableViewCellStyle::Default, kReuseIdentifier),
      fileTypeImageView_(std::make_shared<UIImageView>(Rect(5, 10, 30, 30))),
      fileNameLabel_(historyCellMakeLabel(Rect(39, 4, 230, 21), 15.0)),
      fileSizeLabel_(historyCellMakeLabel(Rect(39, 27, 110, 18), 11.0)),
      finishDateLabel_(historyCellMakeLabel(Rect(150, 27, 120, 18), 11.0)),
      cancelButton_(std::make_shared<UIButton>(Rect(275, 5, 40, 40))),
      cancelImageView_(std::make_shared<UIImageView>(Rect(285, 15, 20, 20))) {
    setFrame(Rect(0, 0, 320, 50));
    contentView()->setFrame(bounds());
    // Added here because the platform's cell would otherwise add its content view only at its
    // first layout.
    addSubview(contentView());
    // The order is also the drawing order: the 20-point icon comes after the 40-point button and
    // lies over its centre, 10 points in from each side.
    for (const std::shared_ptr<UIView>& part : std::initializer_list<std::shared_ptr<UIView>>{
             fileTypeImageView_, fileNameLabel_, fileSizeLabel_, finishDateLabel_, cancelButton_, cancelImageView_}) {
        contentView()->addSubview(part);
    }
    // The flexible left margin holds these two to the right edge: when the width grows from 320 to
    // 540, the button's x goes from 275 to 495.
    for (auto& right : std::initializer_list<std::shared_ptr<UIView>>{cancelButton_, cancelImageView_}) {
        right->setAutoresizingMask(UIViewAutoresizingFlexibleLeftMargin);
    }
}

void CHistoryCell::registerInterfaceFiles() {
    // Both names are registered together, so testing the first answers for both.
    if (InterfaceFile::isRegistered(kInterfaceFile)) return;
    InterfaceFile::registerBuilder(kInterfaceFile,
                                   [](InterfaceFileContents& contents, const InterfaceFileOwner&) { build(contents, 320); });
    InterfaceFile::registerBuilder(kInterfaceFilePad,
                                   [](InterfaceFileContents& contents, const InterfaceFileOwner&) { build(contents, 540); });
}

std::string CHistoryCell::interfaceFileName() {
    registerInterfaceFiles();
    return Device::currentDevice().userInterfaceIdiom() == DeviceIdiom::Pad ? kInterfaceFilePad : kInterfaceFile;
}

// The button is named by its icon's image name in parentheses; without an icon, or with the button
// hidden, nothing is added.
void CHistoryCell::describeRowParts(ScreenDescription& description) const {
    auto icon = cancelImageView_->image();
    if (!icon || cancelButton_->isHidden()) return;
    ScreenElement e;
    e.kind = ScreenElementKind::Button;
    e.text = "(" + icon->name() + ")";
    if (!cancelButton_->isEnabled()) e.states.push_back("disabled");
    e.view = cancelButton_;
    description.add(std::move(e));
}
