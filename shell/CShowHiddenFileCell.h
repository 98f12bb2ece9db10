#pragma once
#include <memory>
#include <string>

#include "platform/ui/UIButton.h"
#include "platform/ui/UIImageView.h"
#include "platform/ui/UILabel.h"
#include "platform/ui/UISegmentedControl.h"
#include "platform/ui/UISwitch.h"
#include "platform/ui/UITableViewCell.h"

// The option row of the settings screen: a label and one of a switch, a
// two-segment control or a button (with an image behind it). The screen shows
// the part a row needs and hides the others.
class CShowHiddenFileCell : public platform::UITableViewCell {
public:
    static constexpr const char* kInterfaceFile = "CShowHiddenFileCell";
    static constexpr const char* kReuseIdentifier = "Cell";

    CShowHiddenFileCell();

    // Registers the interface files of the settings rows (this one, the
    // choice row and the key-management row).
    static void registerInterfaceFiles();

    std::shared_ptr<platform::UILabel> optionLabel() const { return optionLabel_; }
    std::shared_ptr<platform::UISwitch> switchBtn() const { return switchBtn_; }
    std::shared_ptr<platform::UISegmentedControl> segmentBtn() const { return segmentBtn_; }
    std::shared_ptr<platform::UIButton> operateBtn() const { return operateBtn_; }
    std::shared_ptr<platform::UIImageView> operateBgImgView() const { return operateBgImgView_; }
    std::shared_ptr<platform::UIImageView> bottomLineImgView() const { return bottomLineImgView_; }

private:
    std::shared_ptr<platform::UILabel> optionLabel_;
    std::shared_ptr<platform::UISwitch> switchBtn_;
    std::shared_ptr<platform::UISegmentedControl> segmentBtn_;
    std::shared_ptr<platform::UIButton> operateBtn_;
    std::shared_ptr<platform::UIImageView> operateBgImgView_;
    std::shared_ptr<platform::UIImageView> bottomLineImgView_;
};
