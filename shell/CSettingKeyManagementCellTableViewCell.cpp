/*
 * Gives the key management row its size, its disclosure arrow and its localised text, all set in
 * the constructor.
 */
#include "shell/CSettingKeyManagementCellTableViewCell.h"

#include "platform/services/Bundle.h"

using namespace platform;

CSettingKeyManagementCellTableViewCell::CSettingKeyManagementCellTableViewCell() {
    setFrame(Rect(0, 0, 320, 50));
    setAccessoryType(UITableViewCellAccessoryType::DisclosureIndicator);
    textLabel()->setText(Bundle::mainBundle().localizedString("Settings_Lable_Key_Management_Key", "InfoPlist"));
}
