#pragma once
#include <memory>
#include <string>

#include "platform/ui/UILabel.h"
#include "platform/ui/UITableViewCell.h"

// A row of an interface file that says a search found nothing; its label
// takes the "no result" text.
class CEmptyResultCell : public platform::UITableViewCell {
public:
    static constexpr const char* kInterfaceFile = "CEmptyResultCell";
    static constexpr const char* kReuseIdentifier = "EmptyResultCell";

    CEmptyResultCell(platform::UITableViewCellStyle style = platform::UITableViewCellStyle::Default,
                     const std::string& reuseIdentifier = kReuseIdentifier);

    // Registers the builder of the interface file "CEmptyResultCell" (once).
    static void registerInterfaceFile();

    std::shared_ptr<platform::UILabel> noResultTextLabel() const { return noResultTextLabel_; }

private:
    std::shared_ptr<platform::UILabel> noResultTextLabel_;
};
