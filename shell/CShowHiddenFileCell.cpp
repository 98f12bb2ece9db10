/*
 * Builds the settings option row in code and registers builders for the three kinds of settings
 * row. The constructor lays every control out once in a 320 by 50 cell, and registerInterfaceFiles
 * ties each interface file name to a builder that makes a new cell on each run.
 */
#include "shell/CShowHiddenFileCell.h"

#include "platform/ui/InterfaceFile.h"
#include "shell/CSettingKeyManagementCellTableViewCell.h"
#include "shell/CSettingSortMethodCellTableViewCell.h"

using namespace platform;

CShowHiddenFileCell::CShowHiddenFileCell()
    : UITableViewCell(UITableViewCellStyle::Default, kReuseIdentifier),
      optionLabel_(std::make_shared<UILabel>(Rect(15, 13, 190, 24))),
      switchBtn_(std::make_shared<UISwitch>(Rect(254, 10, 51, 31))),
      segmentBtn_(std::make_shared<UISegmentedControl>()),
      operateBtn_(std::make_shared<UIButton>(Rect(215, 10, 90, 30))),
      operateBgImgView_(std::make_shared<UIImageView>(Rect(215, 10, 90, 30))),
      bottomLineImgView_(std::make_shared<UIImageView>(Rect(0, 49, 320, 1))) {
    // The height matches the 50.0 the settings table returns for its rows; the bottom line at y
    // 49, 1 high, fills the last point.
    setFrame(Rect(0, 0, 320, 50));
    // Ends at x 305 (185 + 120), as do the switch (254 + 51) and the button (215 + 90), so
    // whichever is shown keeps a 15 point right margin.
    segmentBtn_->setFrame(Rect(185, 10, 120, 30));
    // Later subviews draw over earlier ones, so the image must come before the button it backs.
    for (const std::shared_ptr<UIView>& part :
         {std::static_pointer_cast<UIView>(optionLabel_), std::static_pointer_cast<UIView>(operateBgImgView_),
          std::static_pointer_cast<UIView>(switchBtn_), std::static_pointer_cast<UIView>(segmentBtn_),
          std::static_pointer_cast<UIView>(operateBtn_), std::static_pointer_cast<UIView>(bottomLineImgView_)}) {
        contentView()->addSubview(part);
    }
}

void CShowHiddenFileCell::registerInterfaceFiles() {
    // This one name stands for all three registrations, so they must stay together for repeat
    // calls to be harmless.
    if (InterfaceFile::isRegistered(kInterfaceFile)) return;
    InterfaceFile::registerBuilder(kInterfaceFile, [](InterfaceFileContents& contents, const InterfaceFileOwner&) {
        contents.addObject(std::make_shared<CShowHiddenFileCell>());
    });
    InterfaceFile::registerBuilder(CSettingSortMethodCellTableViewCell::kInterfaceFile,
                                   [](InterfaceFileContents& contents, const InterfaceFileOwner&) {
                                       contents.addObject(std::make_shared<CSettingSortMethodCellTableViewCell>());
                                   });
    InterfaceFile::registerBuilder(CSettingKeyManagementCellTableViewCell::kInterfaceFile,
                                   [](InterfaceFileContents& contents, const InterfaceFileOwner&) {
                                       contents.addObject(std::make_shared<CSettingKeyManagementCellTableViewCell>());
                                   });
}
