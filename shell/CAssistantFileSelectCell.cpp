/*
 * Extends the plain file row with a mark and a button at its right end.
 */
#include "shell/CAssistantFileSelectCell.h"

using namespace platform;

CAssistantFileSelectCell::CAssistantFileSelectCell(const std::string& reuseIdentifier)
    : CAssistantFileCell(reuseIdentifier),
      fileSelectBtn_(std::make_shared<UIButton>()),
      fileSelectImageView_(std::make_shared<UIImageView>(Rect(276, 18, 24, 24))) {
    // Covers x 260 to 320 at full row height and is added last, so it lies over the smaller mark
    // and gets the taps there.
    fileSelectBtn_->setFrame(Rect(260, 0, 60, 60));
    contentView()->addSubview(fileSelectImageView_);
    contentView()->addSubview(fileSelectBtn_);
}
