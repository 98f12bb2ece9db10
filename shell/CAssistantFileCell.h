#pragma once
#include <memory>
#include <string>

#include "platform/ui/UIImageView.h"
#include "platform/ui/UILabel.h"
#include "platform/ui/UITableViewCell.h"

// The plain file or folder row of the local file assistant: icon, name, date,
// two size labels and the disclosure arrow. It holds no logic; the assistant
// fills it. The rows of the assistant come from one interface file,
// "CAssistantFileCell" (and "CAssistantFileCell-iPad"), which holds this row,
// the row with a check mark and the hint row, in that order.
class CAssistantFileCell : public platform::UITableViewCell {
public:
    static constexpr const char* kInterfaceFile = "CAssistantFileCell";
    static constexpr const char* kInterfaceFilePad = "CAssistantFileCell-iPad";
    static constexpr const char* kReuseIdentifier = "AssistantFileCell";
    static constexpr const char* kEmptyReuseIdentifier = "EmptyCell";

    explicit CAssistantFileCell(const std::string& reuseIdentifier = kReuseIdentifier);

    // Registers both interface files of the assistant's rows (once).
    static void registerInterfaceFiles();

    std::shared_ptr<platform::UIImageView> fileTypeImageView() const { return fileTypeImageView_; }
    std::shared_ptr<platform::UILabel> fileNameLabel() const { return fileNameLabel_; }
    std::shared_ptr<platform::UILabel> fileDateLabel() const { return fileDateLabel_; }
    std::shared_ptr<platform::UILabel> fileSizeLabel() const { return fileSizeLabel_; }
    std::shared_ptr<platform::UILabel> fileSize() const { return fileSize_; }
    std::shared_ptr<platform::UIImageView> indicatorImageView() const { return indicatorImageView_; }

private:
    std::shared_ptr<platform::UIImageView> fileTypeImageView_;
    std::shared_ptr<platform::UILabel> fileNameLabel_;
    std::shared_ptr<platform::UILabel> fileDateLabel_;
    std::shared_ptr<platform::UILabel> fileSizeLabel_;
    std::shared_ptr<platform::UILabel> fileSize_;
    std::shared_ptr<platform::UIImageView> indicatorImageView_;
};
