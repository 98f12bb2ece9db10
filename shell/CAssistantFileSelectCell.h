#pragma once
#include <memory>
#include <string>

#include "platform/ui/UIButton.h"
#include "platform/ui/UIImageView.h"
#include "shell/CAssistantFileCell.h"

// The assistant's file row with a check mark and its tap target; the mark is
// shown or hidden by the list that fills the row.
class CAssistantFileSelectCell : public CAssistantFileCell {
public:
    explicit CAssistantFileSelectCell(const std::string& reuseIdentifier = kReuseIdentifier);

    std::shared_ptr<platform::UIButton> fileSelectBtn() const { return fileSelectBtn_; }
    std::shared_ptr<platform::UIImageView> fileSelectImageView() const { return fileSelectImageView_; }

private:
    std::shared_ptr<platform::UIButton> fileSelectBtn_;
    std::shared_ptr<platform::UIImageView> fileSelectImageView_;
};
