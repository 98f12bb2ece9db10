#pragma once
#include <memory>

#include "platform/ui/UILabel.h"
#include "platform/ui/UITableViewCell.h"

// The choice row of the settings screen: the option's name and the current
// choice.
class CSettingSortMethodCellTableViewCell : public platform::UITableViewCell {
public:
    static constexpr const char* kInterfaceFile = "CSettingSortMethodCellTableViewCell";

    CSettingSortMethodCellTableViewCell();

    std::shared_ptr<platform::UILabel> labelTitle() const { return labelTitle_; }
    std::shared_ptr<platform::UILabel> labelSetting() const { return labelSetting_; }

private:
    std::shared_ptr<platform::UILabel> labelTitle_;
    std::shared_ptr<platform::UILabel> labelSetting_;
};
