#pragma once
#include <memory>
#include <string>

#include "platform/ui/UIImageView.h"
#include "platform/ui/UILabel.h"
#include "platform/ui/UITableViewCell.h"

// The placeholder row a list shows while a folder or a search result is
// empty; the list puts its text into titleLabel.
class CBlankCell : public platform::UITableViewCell {
public:
    static constexpr const char* kInterfaceFile = "CBlankCell";
    static constexpr const char* kReuseIdentifier = "BlankCell";

    CBlankCell(platform::UITableViewCellStyle style = platform::UITableViewCellStyle::Default,
               const std::string& reuseIdentifier = kReuseIdentifier);

    // Registers the builder of the interface file "CBlankCell" (once).
    static void registerInterfaceFile();

    std::shared_ptr<platform::UIImageView> backgroudImage() const { return backgroudImage_; }
    std::shared_ptr<platform::UILabel> titleLabel() const { return titleLabel_; }

private:
    std::shared_ptr<platform::UIImageView> backgroudImage_;
    std::shared_ptr<platform::UILabel> titleLabel_;
};
