#pragma once
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "platform/ui/UIButton.h"
#include "platform/ui/UIImageView.h"
#include "platform/ui/UILabel.h"
#include "remote/CTwoLayoutCell.h"
#include "remote/CThumbnailImageView.h"
#include "shell/CScrollLabel.h"

// The row that shows one file record in every file list: icon or thumbnail,
// the name, date and size, a disclosure arrow and, in selection mode, a
// check mark with a large tap target. It has two fixed layouts, one for
// browsing and one for selection, and switches between them with a short
// animation when its table enters or leaves editing. Lists fill the parts and
// choose what is visible; the layouts only place them.
class CFileObject;

class CFileTableCell : public CTwoLayoutCell {
public:
    static constexpr const char* kInterfaceFile = "CFileTableCell";
    static constexpr const char* kReuseIdentifier = "FileTableCell";

    // A row made in code, with every part in its browsing place.
    CFileTableCell(platform::UITableViewCellStyle style = platform::UITableViewCellStyle::Default,
                   const std::string& reuseIdentifier = kReuseIdentifier);
    ~CFileTableCell() override;

    // Registers the builder of the interface file "CFileTableCell" (once).
    static void registerInterfaceFile();

    std::shared_ptr<platform::UIImageView> backgroudImage() const { return backgroudImage_; }
    std::shared_ptr<platform::UIImageView> lineImage() const { return lineImage_; }
    std::shared_ptr<platform::UILabel> fileNameLabel() const { return fileNameLabel_; }
    std::shared_ptr<CScrollLabel> fileNameScrollLable() const { return fileNameScrollLable_; }
    std::shared_ptr<platform::UILabel> dateTimeLabel() const { return dateTimeLabel_; }
    std::shared_ptr<platform::UILabel> fileSizeLabel() const { return fileSizeLabel_; }
    std::shared_ptr<platform::UIImageView> fileImage() const { return fileImage_; }
    std::shared_ptr<CThumbnailImageView> thumbnailImage() const { return thumbnailImage_; }
    std::shared_ptr<platform::UIImageView> arrowImage() const { return arrowImage_; }
    std::shared_ptr<platform::UIImageView> selectImage() const { return selectImage_; }
    std::shared_ptr<platform::UIButton> selectButton() const { return selectButton_; }
    bool isLockArrow() const { return isLockArrow_; }
    void setIsLockArrow(bool v) { isLockArrow_ = v; }

    // Fills the row from its record: name, date, size (files only), icon,
    // the arrow (folders only); the select button's touch-up inside runs
    // `onSelect` with the button.
    using SelectAction = std::function<void(const std::shared_ptr<platform::UIView>& button)>;
    void showFile(const std::shared_ptr<CFileObject>& file, SelectAction onSelect);

    // The extra width of a phone wider than 320 points (0 on a pad).
    static double extraWidth();
    // Every part in its browsing place (the scrolling name takes the name
    // label's place and text); the mark and its button hidden.
    void defaultLayout() override;
    // Every part in its selection place; the mark and its button shown.
    void editLayout() override;

protected:
    std::shared_ptr<platform::UIImageView> markImage() const override { return selectImage_; }
    std::shared_ptr<platform::UIControl> markControl() const override { return selectButton_; }
    // "marked", and "highlighted" for a row shown as the chosen one.
    void describeRowStates(std::vector<std::string>& states) const override;

private:
    void placeParts(bool editing);

    std::shared_ptr<platform::UIImageView> backgroudImage_;
    std::shared_ptr<platform::UIImageView> lineImage_;
    std::shared_ptr<platform::UILabel> fileNameLabel_;
    std::shared_ptr<CScrollLabel> fileNameScrollLable_;
    std::shared_ptr<platform::UILabel> dateTimeLabel_;
    std::shared_ptr<platform::UILabel> fileSizeLabel_;
    std::shared_ptr<platform::UIImageView> fileImage_;
    std::shared_ptr<CThumbnailImageView> thumbnailImage_;
    std::shared_ptr<platform::UIImageView> arrowImage_;
    std::shared_ptr<platform::UIImageView> selectImage_;
    std::shared_ptr<platform::UIButton> selectButton_;
    bool isLockArrow_ = false;
};
