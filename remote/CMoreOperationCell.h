/*
 * Declares a menu row that has no field for its checked state: callers show or hide the check
 * image, and the row's description reads the state back from it. Both parts are made in the
 * constructor, so a new row can be filled at once.
 */
#pragma once
#include <memory>

#include "platform/ui/UIImageView.h"
#include "platform/ui/UILabel.h"
#include "platform/ui/UITableViewCell.h"

// A row of the progress screen's operations menu: a check mark and the
// operation's name.
class CMoreOperationCell : public platform::UITableViewCell {
public:
    static constexpr const char* kInterfaceFile = "CMoreOperationCell";
    static constexpr const char* kReuseIdentifier = "Cell";

    CMoreOperationCell();
    static void registerInterfaceFile();

    std::shared_ptr<platform::UIImageView> checkImgView() const { return checkImgView_; }
    std::shared_ptr<platform::UILabel> operationLabel() const { return operationLabel_; }

protected:
    void describeRowStates(std::vector<std::string>& states) const override;

private:
    std::shared_ptr<platform::UIImageView> checkImgView_;
    std::shared_ptr<platform::UILabel> operationLabel_;
};
