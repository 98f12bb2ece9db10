#pragma once
#include "platform/ui/UITableViewCell.h"

// The settings row that opens the key management screen; its text comes from
// its interface file.
class CSettingKeyManagementCellTableViewCell : public platform::UITableViewCell {
public:
    static constexpr const char* kInterfaceFile = "CSettingKeyManagementCellTableViewCell";

    CSettingKeyManagementCellTableViewCell();
};
