#pragma once
#include <memory>

#include "platform/ui/UIImageView.h"
#include "platform/ui/UILabel.h"
#include "platform/ui/UITableViewCell.h"

// A row of the about screen: the entry's icon and its title.
class AboutCell : public platform::UITableViewCell {
public:
    static constexpr const char* kInterfaceFile = "AboutCell";
    static constexpr const char* kReuseIdentifier = "Cell";
    static constexpr double kRowHeight = 50.0;

    AboutCell();

    static void registerInterfaceFile();
    // The first cell of the interface file "AboutCell".
    static std::shared_ptr<AboutCell> loadFromInterfaceFile();

    std::shared_ptr<platform::UILabel> nameLabel() const { return nameLabel_.lock(); }
    std::shared_ptr<platform::UIImageView> classImageView() const { return classImageView_.lock(); }

private:
    std::weak_ptr<platform::UILabel> nameLabel_;
    std::weak_ptr<platform::UIImageView> classImageView_;
};
