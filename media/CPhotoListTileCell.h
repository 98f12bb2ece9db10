#pragma once
#include <string>

#include "platform/ui/UITableViewCell.h"

// One table row of the photo grid. It holds the row's tiles in its content
// view; for the console the tiles speak for themselves, each by its number,
// instead of the row reading as one line.
class CPhotoListTileCell : public platform::UITableViewCell {
public:
    explicit CPhotoListTileCell(std::string reuseIdentifier)
        : UITableViewCell(platform::UITableViewCellStyle::Default, std::move(reuseIdentifier)) {}

    void describeSelf(platform::ScreenDescription&) const override {}
    bool describesSubviews() const override { return true; }
};
