#pragma once
#include <memory>

#include "platform/ui/UILabel.h"
#include "platform/ui/UITableViewCell.h"

// The placeholder row of an empty history, from the interface file
// "CHistoryCell".
class CHistoryEmptyCell : public platform::UITableViewCell {
public:
    static constexpr const char* kReuseIdentifier = "HistoryEmptyCell";

    explicit CHistoryEmptyCell(double width = 320);

    std::shared_ptr<platform::UILabel> emptyTitleLabel() const { return emptyTitleLabel_; }

private:
    std::shared_ptr<platform::UILabel> emptyTitleLabel_;
};
