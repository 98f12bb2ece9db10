#pragma once
#include <memory>
#include <optional>

#include <nlohmann/json.hpp>

#include "platform/ui/UIImageView.h"
#include "platform/ui/UILabel.h"
#include "platform/ui/UITableViewCell.h"

// A row of the maker's applications overlay: background, logo, title and
// description of one entry of the service's list, all made in code.
class CellForTarnwellApps : public platform::UITableViewCell {
public:
    static constexpr const char* kReuseIdentifier = "CellForTarnwellApps";

    CellForTarnwellApps();

    // Shows the entry ("Title", "Description"; the logo is set by the
    // table), or clears the row for none.
    void configureCellValues(const std::optional<nlohmann::json>& entry);

    const std::shared_ptr<platform::UIImageView>& imageViewBackground() const { return imageViewBackground_; }
    const std::shared_ptr<platform::UIImageView>& imageViewLogo() const { return imageViewLogo_; }
    const std::shared_ptr<platform::UILabel>& labelTitle() const { return labelTitle_; }
    const std::shared_ptr<platform::UILabel>& labelDetailsTitle() const { return labelDetailsTitle_; }
    const std::shared_ptr<platform::UIImageView>& imageViewRowDetail() const { return imageViewRowDetail_; }
    const std::optional<nlohmann::json>& dicOfCellValues() const { return dicOfCellValues_; }

    // A text field of an entry; empty when absent or not a text.
    static std::string entryText(const nlohmann::json& entry, const char* key);

private:
    std::shared_ptr<platform::UIImageView> imageViewBackground_;
    std::shared_ptr<platform::UIImageView> imageViewLogo_;
    std::shared_ptr<platform::UILabel> labelTitle_;
    std::shared_ptr<platform::UILabel> labelDetailsTitle_;
    std::shared_ptr<platform::UIImageView> imageViewRowDetail_;
    std::optional<nlohmann::json> dicOfCellValues_;
};
