#pragma once
#include <memory>
#include <string>

#include "platform/ui/UILabel.h"
#include "platform/ui/UITableViewCell.h"

// The hint row the assistant shows when a folder has nothing to choose. The
// link texts belong to the interface file; no code sets them.
class CAssistantFileSelectEmptyCell : public platform::UITableViewCell {
public:
    explicit CAssistantFileSelectEmptyCell(const std::string& reuseIdentifier = "EmptyCell");

    std::shared_ptr<platform::UILabel> tipLabel() const { return tipLabel_; }
    std::shared_ptr<platform::UILabel> linkLabel() const { return linkLabel_; }
    std::shared_ptr<platform::UILabel> linkLineLabel() const { return linkLineLabel_; }

private:
    std::shared_ptr<platform::UILabel> tipLabel_;
    std::shared_ptr<platform::UILabel> linkLabel_;
    std::shared_ptr<platform::UILabel> linkLineLabel_;
};
