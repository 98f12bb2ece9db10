#pragma once
#include <memory>
#include <string>

#include "platform/ui/UIImageView.h"
#include "platform/ui/UILabel.h"
#include "platform/ui/UITableViewCell.h"

// The single row of an empty server list: an icon, one line of text and an
// arrow. It comes from the server row's interface file.
class CAddNewServerCell : public platform::UITableViewCell {
public:
    static constexpr const char* kReuseIdentifier = "AddNewServerCell";

    CAddNewServerCell(platform::UITableViewCellStyle style = platform::UITableViewCellStyle::Default,
                      const std::string& reuseIdentifier = kReuseIdentifier);

    std::shared_ptr<platform::UIImageView> lineImage() const { return lineImage_; }
    std::shared_ptr<platform::UILabel> serverNameLabel() const { return serverNameLabel_; }
    std::shared_ptr<platform::UIImageView> serverImage() const { return serverImage_; }
    std::shared_ptr<platform::UIImageView> arrowImage() const { return arrowImage_; }

    void defaultLayout();

private:
    std::shared_ptr<platform::UIImageView> lineImage_;
    std::shared_ptr<platform::UILabel> serverNameLabel_;
    std::shared_ptr<platform::UIImageView> serverImage_;
    std::shared_ptr<platform::UIImageView> arrowImage_;
};
