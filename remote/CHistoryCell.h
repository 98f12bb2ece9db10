#pragma once
#include <memory>

#include "platform/ui/UIButton.h"
#include "platform/ui/UIImageView.h"
#include "platform/ui/UILabel.h"
#include "platform/ui/UITableViewCell.h"

// The row of one finished transfer: icon, name, size, finish time and a
// search button that leads to the local file while it exists. Its interface
// file "CHistoryCell" also holds the placeholder row of an empty history
// (CHistoryEmptyCell).
class CHistoryCell : public platform::UITableViewCell {
public:
    static constexpr const char* kInterfaceFile = "CHistoryCell";
    static constexpr const char* kInterfaceFilePad = "CHistoryCell-iPad";
    static constexpr const char* kReuseIdentifier = "HistoryCell";
    static constexpr const char* kSearchIconName = "progress_cell_search_icon";

    CHistoryCell();

    // Registers the builders of "CHistoryCell" and its pad form (once): a
    // history row, then a placeholder row.
    static void registerInterfaceFiles();
    // The interface file of the device.
    static std::string interfaceFileName();

    std::shared_ptr<platform::UIImageView> fileTypeImageView() const { return fileTypeImageView_; }
    std::shared_ptr<platform::UILabel> fileNameLabel() const { return fileNameLabel_; }
    std::shared_ptr<platform::UILabel> fileSizeLabel() const { return fileSizeLabel_; }
    std::shared_ptr<platform::UILabel> finishDateLabel() const { return finishDateLabel_; }
    std::shared_ptr<platform::UIButton> cancelButton() const { return cancelButton_; }
    std::shared_ptr<platform::UIImageView> cancelImageView() const { return cancelImageView_; }

protected:
    // The search button shows only its icon: it is described by it.
    void describeRowParts(platform::ScreenDescription& description) const override;

private:
    std::shared_ptr<platform::UIImageView> fileTypeImageView_;
    std::shared_ptr<platform::UILabel> fileNameLabel_;
    std::shared_ptr<platform::UILabel> fileSizeLabel_;
    std::shared_ptr<platform::UILabel> finishDateLabel_;
    std::shared_ptr<platform::UIButton> cancelButton_;
    std::shared_ptr<platform::UIImageView> cancelImageView_;
};
