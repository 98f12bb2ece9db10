/*
 * Builds the file row, places its parts for browsing or selection, and fills it from a file
 * record. Both layouts go through placeParts, which computes every frame afresh, so switching back
 * and forth adds up no offsets. Filling and placing are separate: showFile sets texts, icon and
 * tap action but moves nothing.
 */
#include "remote/CFileTableCell.h"

#include <cmath>

#include "core/CFileObject.h"
#include "platform/services/Device.h"
#include "platform/ui/ViewInterfaceFile.h"
#include "platform/ui/UITableView.h"
#include "shell/CAppDelegate.h"

using namespace platform;

namespace {
// describeRowStates recognises a highlighted row by comparing with this exact colour, so whoever
// paints the row must use the same value.
const Color kHighlightColor = Color::white(246.0 / 255.0);
}

CFileTableCell::CFileTableCell(UITableViewCellStyle style, const std::string& reuseIdentifier)
    : CTwoLayoutCell(style, reuseIdentifier),
      backgroudImage_(std::make_shared<UIImageView>()),
      lineImage_(std::make_shared<UIImageView>()),
      fileNameLabel_(std::make_shared<UILabel>()),
      fileNameScrollLable_(CScrollLabel::initWithFrame(Rect(59, 3, 224, 23))),
      dateTimeLabel_(std::make_shared<UILabel>()),
      fileSizeLabel_(std::make_shared<UILabel>()),
      fileImage_(std::make_shared<UIImageView>()),
      thumbnailImage_(std::make_shared<CThumbnailImageView>()),
      arrowImage_(std::make_shared<UIImageView>()),
      selectImage_(std::make_shared<UIImageView>()),
      selectButton_(std::make_shared<UIButton>()) {
    setFrame(Rect(0, 0, 320, 50));
    fileNameLabel_->setFont(Font::systemFontOfSize(16.0));
    dateTimeLabel_->setFont(Font::systemFontOfSize(12.0));
    fileSizeLabel_->setFont(Font::systemFontOfSize(12.0));
    fileSizeLabel_->setTextAlignment(NSTextAlignment::Right);
    // Later subviews lie on top: the background goes in first and the select button last, so that
    // no other part covers its tap area.
    for (const std::shared_ptr<UIView>& part :
         std::vector<std::shared_ptr<UIView>>{backgroudImage_, lineImage_, fileNameLabel_, fileNameScrollLable_, dateTimeLabel_,
                                              fileSizeLabel_, fileImage_, thumbnailImage_, arrowImage_,
                                              selectImage_, selectButton_}) {
        addSubview(part);
    }
    isLockArrow_ = false;
    defaultLayout();
}

CFileTableCell::~CFileTableCell() {
    fileNameScrollLable_->removeFromSuperview();
    fileNameScrollLable_.reset();
}

void CFileTableCell::registerInterfaceFile() {
    ViewInterfaceFile::registerOnce(kInterfaceFile, [] { return std::make_shared<CFileTableCell>(); });
}

double CFileTableCell::extraWidth() {
    if (!CAppDelegate::isRunningOnIPhoneDevice()) return 0.0;
    return std::trunc(Device::currentDevice().screenWidth() - 320.0);
}

void CFileTableCell::defaultLayout() { placeParts(false); }

void CFileTableCell::editLayout() { placeParts(true); }

void CFileTableCell::placeParts(bool editing) {
    const double w = extraWidth();
    // The selection layout moves the icon and the texts 32 points right to
    // make room for the mark; the name and size labels keep their right ends.
    const double shift = editing ? 32 : 0;
    backgroudImage_->setFrame(Rect(0, 0, 320 + w, 49));
    lineImage_->setFrame(Rect(0, 49, 320 + w, 1));
    // On a phone 375 points wide w is 55: the name runs from 59 for 279 points, or from 91 for 247
    // when editing, and ends at 338 both times.
    fileNameLabel_->setFrame(Rect(59 + shift, 3, 224 - shift + w, 23));
    // Copies the frame and text of the name label, so it must come after that label is placed; a
    // new name reaches the scrolling label only when a layout runs.
    fileNameScrollLable_->reFrameWithText(fileNameLabel_->frame(), fileNameLabel_->text());
    dateTimeLabel_->setFrame(editing ? Rect(91, 25, 111, 21) : Rect(59, 25, 127, 21));
    // Both variants end at 283, and neither widens with the phone.
    fileSizeLabel_->setFrame(editing ? Rect(211, 25, 72, 21) : Rect(195, 25, 88, 21));
    fileImage_->setFrame(Rect(16 + shift, 9, 30, 31));
    thumbnailImage_->setFrame(Rect(14 + shift, 7, 34, 34));
    arrowImage_->setFrame(Rect(291 + w, 18, 9, 13));
    selectImage_->setFrame(Rect(14, 14, 22, 22));
    selectImage_->setHidden(!editing);
    // Far larger than the 22 point mark: it also covers the shifted icon, so a tap there selects
    // the row too.
    selectButton_->setFrame(Rect(0, 3, 83, 46));
    selectButton_->setHidden(!editing);
}

void CFileTableCell::describeRowStates(std::vector<std::string>& states) const {
    CTwoLayoutCell::describeRowStates(states);
    // Painted on the row (remote browsers) or on its content (local browser).
    if (backgroundColor() == kHighlightColor || contentView()->backgroundColor() == kHighlightColor) {
        states.push_back("highlighted");
    }
}

void CFileTableCell::showFile(const std::shared_ptr<CFileObject>& file, SelectAction onSelect) {
    fileNameLabel_->setText(file->stringFileName().value_or(""));
    fileNameLabel_->setLineBreakMode(NSLineBreakMode::ByTruncatingMiddle);
    dateTimeLabel_->setText(file->stringModifyTime().value_or(""));
    fileSizeLabel_->setText(file->stringFileSize().value_or(""));
    fileImage_->setImage(file->determineFileImage());
    setSelectionStyle(UITableViewCellSelectionStyle::None);
    auto select = selectButton_;
    // Rows are reused, so the earlier action goes first; otherwise one tap would also run the
    // action of a file shown before.
    select->removeTarget(nullptr, UIControlEventTouchUpInside);
    // The button stores this action, so holding the button strongly in it would form a cycle and
    // neither would be freed.
    std::weak_ptr<UIView> weakButton = select;
    select->addAction([weakButton, onSelect = std::move(onSelect)](UIControl&) {
        auto button = weakButton.lock();
        if (button && onSelect) onSelect(button);
    }, UIControlEventTouchUpInside);
    const bool folder = file->checkFileFlag(CFileObject::kFlagFolder);
    // Both flags are set for files and folders alike, since a reused row may still carry the other
    // kind's state.
    fileSizeLabel_->setHidden(folder);
    arrowImage_->setHidden(!folder);
}
