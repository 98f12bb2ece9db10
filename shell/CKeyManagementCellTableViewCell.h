#pragma once
#include <memory>

#include "platform/ui/UITableViewCell.h"

class CFileObject;
namespace platform {
class UIButton;
class UIControl;
class UILabel;
}  // namespace platform

// The row of one key on the key management screen: its file name and a mark
// button whose selected state shows whether the key is marked (bit 128).
class CKeyManagementCellTableViewCell : public platform::UITableViewCell {
public:
    static constexpr const char* kReuseIdentifier = "KeyCell";
    static constexpr uint64_t kMarkFlag = 128;

    CKeyManagementCellTableViewCell();
    static void registerInterfaceFile();
    // A fresh row from the interface file.
    static std::shared_ptr<CKeyManagementCellTableViewCell> loadFromInterfaceFile();

    void setCell(const std::shared_ptr<CFileObject>& fileObject);
    void selectButtonTouched(platform::UIControl& sender);

    std::shared_ptr<platform::UILabel> lblFileName() const { return lblFileName_.lock(); }
    std::shared_ptr<platform::UIButton> btnSelect() const { return btnSelect_.lock(); }
    std::shared_ptr<CFileObject> fileObject() const { return fileObject_; }

private:
    std::weak_ptr<platform::UILabel> lblFileName_;
    std::weak_ptr<platform::UIButton> btnSelect_;
    std::shared_ptr<CFileObject> fileObject_;
};
