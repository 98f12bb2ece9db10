#pragma once
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/ui/UIButton.h"
#include "platform/ui/UIImageView.h"
#include "remote/CTwoLayoutCell.h"
#include "shell/CScrollLabel.h"

// The row of one saved server: kind icon, the server's name and address in
// two sideways-scrollable labels, a disclosure arrow and, in edit mode, a
// deletion mark with a large tap target. Two fixed layouts, one for browsing
// and one for edit mode, switched with a short animation as the table enters
// or leaves editing.
class CServerInfoCell : public CTwoLayoutCell {
public:
    // The file that holds this row and the empty list's row.
    static constexpr const char* kInterfaceFile = "CServerInfoCell";
    static constexpr const char* kReuseIdentifier = "ServerInfoCell";

    CServerInfoCell(platform::UITableViewCellStyle style = platform::UITableViewCellStyle::Default,
                    const std::string& reuseIdentifier = kReuseIdentifier);
    ~CServerInfoCell() override;

    // Registers the builder of "CServerInfoCell" (once): a server row and an
    // empty list's row, in that order.
    static void registerInterfaceFile();

    std::shared_ptr<platform::UIImageView> lineImage() const { return lineImage_; }
    std::shared_ptr<CScrollLabel> serverNameScrollLable() const { return serverNameScrollLable_; }
    std::shared_ptr<CScrollLabel> serverDescriptionScrollLable() const { return serverDescriptionScrollLable_; }
    std::shared_ptr<platform::UIImageView> serverImage() const { return serverImage_; }
    std::shared_ptr<platform::UIImageView> arrowImage() const { return arrowImage_; }
    std::shared_ptr<platform::UIImageView> selectImage() const { return selectImage_; }
    std::shared_ptr<platform::UIButton> selectButton() const { return selectButton_; }
    const std::optional<std::string>& serverName() const { return serverName_; }
    void setServerName(std::optional<std::string> v) { serverName_ = std::move(v); }
    const std::optional<std::string>& serverDescription() const { return serverDescription_; }
    void setServerDescription(std::optional<std::string> v) { serverDescription_ = std::move(v); }

    // Place the parts and put the name and description into their labels.
    void defaultLayout() override;
    void editLayout() override;

protected:
    std::shared_ptr<platform::UIImageView> markImage() const override { return selectImage_; }
    std::shared_ptr<platform::UIControl> markControl() const override { return selectButton_; }

private:
    // Both layouts: the browsing one, or edit mode's with the mark shown.
    void placeParts(bool editing);

    std::shared_ptr<platform::UIImageView> lineImage_;
    std::shared_ptr<CScrollLabel> serverNameScrollLable_;
    std::shared_ptr<CScrollLabel> serverDescriptionScrollLable_;
    std::shared_ptr<platform::UIImageView> serverImage_;
    std::shared_ptr<platform::UIImageView> arrowImage_;
    std::shared_ptr<platform::UIImageView> selectImage_;
    std::shared_ptr<platform::UIButton> selectButton_;
    std::optional<std::string> serverName_;
    std::optional<std::string> serverDescription_;
};
