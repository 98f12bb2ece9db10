#pragma once
#include <cstdint>
#include <memory>
#include <optional>
#include <vector>

#include "platform/ui/UIImageView.h"
#include "platform/ui/UILabel.h"
#include "platform/ui/UITableView.h"
#include "platform/ui/UIViewController.h"

// A place row of the home menu.
class CRootViewCell : public platform::UITableViewCell {
public:
    static constexpr const char* kReuseIdentifier = "RootViewCell";
    CRootViewCell() : UITableViewCell(platform::UITableViewCellStyle::Default, kReuseIdentifier) {}
    std::shared_ptr<platform::UILabel> featureLabel() const { return featureLabel_.lock(); }
    std::shared_ptr<platform::UIImageView> featureIconImageView() const { return featureIconImageView_.lock(); }

private:
    friend struct CRootInterfaceFiles;
    std::weak_ptr<platform::UILabel> featureLabel_;
    std::weak_ptr<platform::UIImageView> featureIconImageView_;
};

// A header row of the home menu.
class CRootSectionCell : public platform::UITableViewCell {
public:
    static constexpr const char* kReuseIdentifier = "RootSectionCell";
    CRootSectionCell() : UITableViewCell(platform::UITableViewCellStyle::Default, kReuseIdentifier) {}
    std::shared_ptr<platform::UILabel> sectionTextLabel() const { return sectionTextLabel_.lock(); }

private:
    friend struct CRootInterfaceFiles;
    std::weak_ptr<platform::UILabel> sectionTextLabel_;
};

// The home menu: one table of places, local ones under one header and
// remote ones under the other. This build shows the menu; its rows open
// their screens as those screens arrive.
class CRootViewController : public platform::UIViewController,
                            public platform::UITableViewDataSource,
                            public platform::UITableViewDelegate {
public:
    static constexpr const char* kTitle = "Quillmere Pro";
    static constexpr double kHeaderRowHeight = 27.0;
    static constexpr double kPlaceRowHeight = 60.0;

    // The menu from the interface file of the device's idiom.
    static std::shared_ptr<CRootViewController> initViewController();
    static void registerInterfaceFiles();

    const std::vector<uint64_t>& featureArray() const { return featureArray_; }
    void reloadFeatures();
    std::shared_ptr<platform::UITableView> contentTableView() const { return contentTableView_.lock(); }

    void viewDidLoad() override;
    int64_t numberOfSectionsInTableView(platform::UITableView&) override { return 1; }
    int64_t tableViewNumberOfRowsInSection(platform::UITableView&, int64_t section) override;
    std::shared_ptr<platform::UITableViewCell> tableViewCellForRowAtIndexPath(
        platform::UITableView& tableView, const platform::NSIndexPath& indexPath) override;
    std::optional<double> tableViewHeightForRowAtIndexPath(platform::UITableView&,
                                                           const platform::NSIndexPath& indexPath) override;

private:
    friend struct CRootInterfaceFiles;
    std::vector<uint64_t> featureArray_;
    std::weak_ptr<platform::UITableView> contentTableView_;
};
