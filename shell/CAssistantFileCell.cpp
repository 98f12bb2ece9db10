/*
 * Builds the plain file row at fixed frames and registers the builders that supply the assistant's
 * rows. A builder runs when its interface file is loaded and hands over three new cells as views,
 * so a loader has to pick its row by position. Both interface files share one builder body and
 * differ only in the row width, 320 or 540.
 */
#include "shell/CAssistantFileCell.h"

#include "platform/ui/InterfaceFile.h"
#include "shell/CAssistantFileSelectCell.h"
#include "shell/CAssistantFileSelectEmptyCell.h"

using namespace platform;

// Name and date start at x 66. The date ends at 66 + 130 = 196, where the size starts, and the
// size ends at 266, as does the name (66 + 200), so the right edges line up.
CAssistantFileCell::CAssistantFileCell(const std::string& reuseIdentifier)
    : UITableViewCell(UITableViewCellStyle::Default, reuseIdentifier),
      fileTypeImageView_(std::make_shared<UIImageView>(Rect(26, 9, 30, 31))),
      fileNameLabel_(std::make_shared<UILabel>(Rect(66, 6, 200, 24))),
      fileDateLabel_(std::make_shared<UILabel>(Rect(66, 32, 130, 18))),
      fileSizeLabel_(std::make_shared<UILabel>(Rect(196, 32, 70, 18))),
      fileSize_(std::make_shared<UILabel>(Rect(196, 32, 70, 18))),
      indicatorImageView_(std::make_shared<UIImageView>(Rect(290, 22, 10, 16))) {
    setFrame(Rect(0, 0, 320, 60));
    fileNameLabel_->setFont(Font::systemFontOfSize(16.0));
    fileDateLabel_->setFont(Font::systemFontOfSize(12.0));
    fileSizeLabel_->setFont(Font::systemFontOfSize(12.0));
    fileSizeLabel_->setTextAlignment(NSTextAlignment::Right);
    // This label has the same frame as fileSizeLabel_; showing both would draw one text over the
    // other.
    fileSize_->setHidden(true);
    // The casts give the braced list a single element type, which the loop needs to deduce it.
    for (const std::shared_ptr<UIView>& part : {std::static_pointer_cast<UIView>(fileTypeImageView_),
                                                std::static_pointer_cast<UIView>(fileNameLabel_),
                                                std::static_pointer_cast<UIView>(fileDateLabel_),
                                                std::static_pointer_cast<UIView>(fileSizeLabel_),
                                                std::static_pointer_cast<UIView>(fileSize_),
                                                std::static_pointer_cast<UIView>(indicatorImageView_)}) {
        contentView()->addSubview(part);
    }
}

void CAssistantFileCell::registerInterfaceFiles() {
    // The width is captured by value because the inner function is kept and runs after this call
    // has returned.
    auto builder = [](double width) {
        return [width](InterfaceFileContents& contents, const InterfaceFileOwner&) {
            std::shared_ptr<UITableViewCell> rows[] = {std::make_shared<CAssistantFileCell>(),
                                                       std::make_shared<CAssistantFileSelectCell>(),
                                                       std::make_shared<CAssistantFileSelectEmptyCell>()};
            for (auto& row : rows) {
                // Sets the row's own frame only; the parts were placed for a width of 320 and are
                // not moved here.
                row->setFrame(Rect(0, 0, width, 60));
                contents.addObject(std::static_pointer_cast<UIView>(row));
            }
        };
    };
    // Each name is checked by itself, so a repeated call changes nothing and a builder already
    // registered stays.
    if (!InterfaceFile::isRegistered(kInterfaceFile)) InterfaceFile::registerBuilder(kInterfaceFile, builder(320));
    if (!InterfaceFile::isRegistered(kInterfaceFilePad)) {
        InterfaceFile::registerBuilder(kInterfaceFilePad, builder(540));
    }
}
