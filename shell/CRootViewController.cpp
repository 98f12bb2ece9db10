#include "shell/CRootViewController.h"

#include <map>

#include "platform/services/Bundle.h"
#include "platform/services/Device.h"
#include "platform/ui/InterfaceFile.h"
#include "platform/ui/UIImage.h"
#include "shell/CAppDelegate.h"

using platform::InterfaceFileContents;
using platform::InterfaceFileOwner;
using platform::Rect;

namespace {
struct Feature {
    const char* titleKey;
    const char* image;
};

// Title key and icon of each feature number.
const std::map<uint64_t, Feature>& features() {
    static const std::map<uint64_t, Feature> table = {
        {0, {"RootView_Title_Local_Key", ""}},
        {1, {"RootView_Title_Remote_Key", ""}},
        {2, {"PhotoAlbum_Titel_Key", "photo_album"}},
        {3, {"iTunesMusic_Titel_Key", "itunes"}},
        {4, {"LocalFile_Titel_Key", "local_files"}},
        {5, {"Document_Browser_Key", "iCloudDrive_8"}},
        {6, {"FTP_Titel_Key", "ftp"}},
        {9, {"Dropbox_Titel_Key", "dropbox"}},
        {10, {"Box_Titel_Key", "box"}},
        {11, {"Google_Drive_Title_Key", "google_drive"}},
        {12, {"SkyDrive_Titel_Key", "skydrive"}},
    };
    return table;
}
}  // namespace

// The interface files of the menu and its two cells.
struct CRootInterfaceFiles {
    static void menu(InterfaceFileContents&, const InterfaceFileOwner& owner) {
        auto* menu = owner.as<CRootViewController>();
        if (!menu) return;
        const auto& device = platform::Device::currentDevice();
        auto root = std::make_shared<platform::UIView>(Rect(0, 0, device.screenWidth(), device.screenHeight()));
        root->setBackgroundColor(platform::Color::whiteColor());
        auto table = std::make_shared<platform::UITableView>(root->bounds());
        table->setAutoresizingMask(platform::UIViewAutoresizingFlexibleWidth | platform::UIViewAutoresizingFlexibleHeight);
        root->addSubview(table);
        menu->contentTableView_ = table;
        menu->setView(root);
    }

    static void placeCell(InterfaceFileContents& contents, const InterfaceFileOwner&) {
        auto cell = std::make_shared<CRootViewCell>();
        cell->setFrame(Rect(0, 0, 320, CRootViewController::kPlaceRowHeight));
        auto icon = std::make_shared<platform::UIImageView>(Rect(16, 10, 40, 40));
        auto label = std::make_shared<platform::UILabel>(Rect(68, 10, 236, 40));
        cell->addSubview(icon);
        cell->addSubview(label);
        cell->featureIconImageView_ = icon;
        cell->featureLabel_ = label;
        contents.addObject(std::static_pointer_cast<platform::UIView>(cell));
    }

    static void headerCell(InterfaceFileContents& contents, const InterfaceFileOwner&) {
        auto cell = std::make_shared<CRootSectionCell>();
        cell->setFrame(Rect(0, 0, 320, CRootViewController::kHeaderRowHeight));
        auto label = std::make_shared<platform::UILabel>(Rect(16, 0, 288, CRootViewController::kHeaderRowHeight));
        cell->addSubview(label);
        cell->sectionTextLabel_ = label;
        contents.addObject(std::static_pointer_cast<platform::UIView>(cell));
    }
};

void CRootViewController::registerInterfaceFiles() {
    platform::InterfaceFile::registerBuilder("CRootViewController", &CRootInterfaceFiles::menu);
    platform::InterfaceFile::registerBuilder("CRootViewController-iPad", &CRootInterfaceFiles::menu);
    platform::InterfaceFile::registerBuilder("CRootViewCell", &CRootInterfaceFiles::placeCell);
    platform::InterfaceFile::registerBuilder("CRootSectionCell", &CRootInterfaceFiles::headerCell);
}

std::shared_ptr<CRootViewController> CRootViewController::initViewController() {
    auto menu = std::make_shared<CRootViewController>();
    menu->setNibName(CAppDelegate::isRunningOnIPhoneDevice() ? "CRootViewController" : "CRootViewController-iPad");
    return menu;
}

void CRootViewController::reloadFeatures() {
    featureArray_ = {0, 2, 3, 4, 1, 5, 6, 9, 10, 11, 12};
}

void CRootViewController::viewDidLoad() {
    setTitle(std::string(kTitle));
    reloadFeatures();
    if (auto table = contentTableView()) {
        auto self = std::dynamic_pointer_cast<CRootViewController>(shared_from_this());
        table->setDataSource(std::static_pointer_cast<platform::UITableViewDataSource>(self));
        table->setDelegate(std::static_pointer_cast<platform::UITableViewDelegate>(self));
        table->setAllowsSelection(true);
        table->reloadData();
    }
}

int64_t CRootViewController::tableViewNumberOfRowsInSection(platform::UITableView&, int64_t) {
    return static_cast<int64_t>(featureArray_.size());
}

std::shared_ptr<platform::UITableViewCell> CRootViewController::tableViewCellForRowAtIndexPath(
    platform::UITableView& tableView, const platform::NSIndexPath& indexPath) {
    if (indexPath.row() < 0 || indexPath.row() >= static_cast<int64_t>(featureArray_.size())) return nullptr;
    const uint64_t number = featureArray_[static_cast<size_t>(indexPath.row())];
    auto found = features().find(number);
    if (found == features().end()) return nullptr;
    const auto& bundle = platform::Bundle::mainBundle();
    const std::string title = bundle.localizedString(found->second.titleKey);
    if (number > 1) {
        auto cell = std::dynamic_pointer_cast<CRootViewCell>(tableView.dequeueReusableCellWithIdentifier(CRootViewCell::kReuseIdentifier));
        if (!cell) cell = platform::InterfaceFile::firstObjectOfClass<CRootViewCell>("CRootViewCell");
        if (!cell) return nullptr;
        if (auto icon = cell->featureIconImageView()) icon->setImage(platform::UIImage::imageNamed(found->second.image));
        if (auto label = cell->featureLabel()) {
            label->setText(title);
            label->setTextColor(platform::Color::blackColor());
        }
        cell->setSelectionStyle(platform::UITableViewCellSelectionStyle::None);
        return cell;
    }
    auto cell = std::dynamic_pointer_cast<CRootSectionCell>(
        tableView.dequeueReusableCellWithIdentifier(CRootSectionCell::kReuseIdentifier));
    if (!cell) {
        cell = platform::InterfaceFile::firstObjectOfClass<CRootSectionCell>("CRootSectionCell");
        if (!cell) return nullptr;
        cell->setSelectionStyle(platform::UITableViewCellSelectionStyle::None);
        cell->setBackgroundColor(platform::Color::grayColor());
    }
    if (auto label = cell->sectionTextLabel()) label->setText(title);
    return cell;
}

std::optional<double> CRootViewController::tableViewHeightForRowAtIndexPath(platform::UITableView&,
                                                                            const platform::NSIndexPath& indexPath) {
    // By position: the two header rows are the first and the fifth.
    return indexPath.row() == 0 || indexPath.row() == 4 ? kHeaderRowHeight : kPlaceRowHeight;
}
