#pragma once
#include <memory>
#include <string>

#include "platform/ui/UIImageView.h"
#include "platform/ui/UILabel.h"
#include "platform/ui/UITableViewCell.h"
#include "platform/ui/UIView.h"

// The 60-point row of an album (the photo album list) or of a group (the
// music library's lists): the icon with two overlays that every user keeps
// hidden, the title and the count inside a group view, and the text of the
// single row shown when there is nothing. It holds no logic; its users fill
// it. The row comes from the interface file "CPotoAlbumGroupCell".
class CPotoAlbumGroupCell : public platform::UITableViewCell {
public:
    static constexpr const char* kInterfaceFile = "CPotoAlbumGroupCell";
    static constexpr double kRowHeight = 60.0;

    explicit CPotoAlbumGroupCell(const std::string& reuseIdentifier = {});

    // Registers the interface file (once).
    static void registerInterfaceFile();
    // The first row of a fresh load of the interface file.
    static std::shared_ptr<CPotoAlbumGroupCell> loadFromInterfaceFile();

    std::shared_ptr<platform::UIImageView> groupIconImgView() const { return groupIconImgView_.lock(); }
    std::shared_ptr<platform::UIImageView> groupIconTranslueImgView() const { return groupIconTranslueImgView_.lock(); }
    std::shared_ptr<platform::UIImageView> groupIconPlayImgView() const { return groupIconPlayImgView_.lock(); }
    std::shared_ptr<platform::UILabel> groupTitleLabel() const { return groupTitleLabel_.lock(); }
    std::shared_ptr<platform::UILabel> groupCountLabel() const { return groupCountLabel_.lock(); }
    std::shared_ptr<platform::UILabel> noGroupTextLabel() const { return noGroupTextLabel_.lock(); }
    std::shared_ptr<platform::UIView> groupView() const { return groupView_.lock(); }

private:
    // Outlets: the views belong to the row's view tree.
    std::weak_ptr<platform::UIImageView> groupIconImgView_;
    std::weak_ptr<platform::UIImageView> groupIconTranslueImgView_;
    std::weak_ptr<platform::UIImageView> groupIconPlayImgView_;
    std::weak_ptr<platform::UILabel> groupTitleLabel_;
    std::weak_ptr<platform::UILabel> groupCountLabel_;
    std::weak_ptr<platform::UILabel> noGroupTextLabel_;
    std::weak_ptr<platform::UIView> groupView_;
};
