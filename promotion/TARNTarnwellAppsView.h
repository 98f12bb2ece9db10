#pragma once
#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <string>

#include <nlohmann/json.hpp>

#include "platform/imaging/UIImage.h"
#include "platform/ui/UIButton.h"
#include "platform/ui/UITableView.h"
#include "platform/ui/UIView.h"
#include "promotion/InterfaceCaller.h"

namespace platform {
class HttpCall;
}

// Told of the entry whose row was tapped, in place of its store page.
class TARNTarnwellAppsViewDelegate {
public:
    virtual ~TARNTarnwellAppsViewDelegate() = default;
    virtual void appstoreShowApp(const nlohmann::json& entry) = 0;
};

// A full-screen overlay listing the maker's other applications as the
// maker's service gives them: a row per application with its logo, title
// and description; a tapped row closes the overlay and shows that
// application's store page. One overlay at a time, kept by the application
// until it is removed. The list and the rows change on the main thread; the
// logos load one after another on workers.
class TARNTarnwellAppsView : public platform::UIView,
                             public platform::UITableViewDataSource,
                             public platform::UITableViewDelegate,
                             public InterfaceCallerDelegate {
public:
    // The view kept while it loads, held by the current owner.
    struct KeptAppsView;
    static constexpr const char* kRequestPath = "/app_services/common/getListOfAvailableApps.php";
    static constexpr const char* kDidLoadFailedNotification = "NotificationName_DidLoadFailedTarnwellApps";
    static constexpr int64_t kCoverTag = 1219145;
    static constexpr double kFadeInSeconds = 0.3;
    static constexpr double kCloseSeconds = 0.235;
    static constexpr double kRowHeight = 100;
    // A logo larger than this is not read.
    static constexpr size_t kMaxLogoBytes = 2u << 20;

    explicit TARNTarnwellAppsView(const platform::Rect& frame);
    ~TARNTarnwellAppsView() override;

    // The overlay, made on first use: hidden below the screen, clear, with
    // its pad background (1024 x 768, gray at alpha 0.5).
    static std::shared_ptr<TARNTarnwellAppsView> shareTARNTarnwellAppsView();
    // The overlay while one is kept; never makes one.
    static std::shared_ptr<TARNTarnwellAppsView> existingTARNTarnwellAppsView();
    // Covers the view while the list of the application number loads, then
    // shows the overlay in it.
    static void showTARNTarnwellAppsInViewOnApp(const std::shared_ptr<platform::UIView>& view, int64_t appNumber);
    // Slides the overlay away and discards it.
    static void removeTARNTarnwellAppsView();
    // The overlay's frame for the device, shown or hidden below the screen.
    static platform::Rect rectForShowingAppsView(bool show);
    // The service's code of an application number.
    static int codeOfApp(int64_t appNumber);
    static std::string localizationStringWithKey(const std::optional<std::string>& key);

    const nlohmann::json& getArrayOfTarnwellApps() const { return arrayOfTarnwellApps_; }
    std::shared_ptr<platform::UITableView> configureView();
    void downloadAllLogos();
    void downloadOneLogo(int64_t index);
    void event_close(platform::UIControl& sender);

    void InterfaceCallerEndWithData(InterfaceCaller& caller, const std::optional<nlohmann::json>& data) override;

    int64_t numberOfSectionsInTableView(platform::UITableView&) override;
    int64_t tableViewNumberOfRowsInSection(platform::UITableView&, int64_t) override { return 1; }
    std::shared_ptr<platform::UITableViewCell> tableViewCellForRowAtIndexPath(
        platform::UITableView& tableView, const platform::NSIndexPath& indexPath) override;
    std::optional<double> tableViewHeightForRowAtIndexPath(platform::UITableView&,
                                                           const platform::NSIndexPath&) override {
        return kRowHeight;
    }
    std::optional<double> tableViewHeightForHeaderInSection(platform::UITableView&, int64_t section) override {
        return section == 0 ? 1.0 : 5.0;
    }
    void tableViewDidSelectRowAtIndexPath(platform::UITableView& tableView,
                                          const platform::NSIndexPath& indexPath) override;

    const std::shared_ptr<platform::UITableView>& tableViewTarnwellApps() const { return tableViewTarnwellApps_; }
    const std::shared_ptr<platform::UIButton>& buttonClose() const { return buttonClose_; }
    const std::shared_ptr<platform::UIView>& viewOfBackground() const { return viewOfBackground_; }
    std::shared_ptr<platform::UIView> viewOfSuperView() const { return viewOfSuperView_.lock(); }
    const std::map<std::string, std::shared_ptr<platform::UIImage>>& dicCellLogos() const { return dicCellLogos_; }
    int64_t int_downloadIndex() const { return int_downloadIndex_; }
    std::shared_ptr<TARNTarnwellAppsViewDelegate> delegate() const { return delegate_; }
    void setDelegate(std::shared_ptr<TARNTarnwellAppsViewDelegate> delegate) { delegate_ = std::move(delegate); }
    // Whether a logo is being loaded now.
    bool isLoadingLogo() const { return logoCall_ != nullptr; }

private:
    void listArrived(const std::optional<nlohmann::json>& data);
    void logoArrived(int64_t index, const std::shared_ptr<platform::UIImage>& image);
    void removeCover();

    std::shared_ptr<platform::UITableView> tableViewTarnwellApps_;
    nlohmann::json arrayOfTarnwellApps_ = nlohmann::json::array();
    std::shared_ptr<platform::UIButton> buttonClose_;
    std::shared_ptr<platform::UIView> viewOfBackground_;
    // Weak: the view holds the overlay while it shows.
    std::weak_ptr<platform::UIView> viewOfSuperView_;
    std::map<std::string, std::shared_ptr<platform::UIImage>> dicCellLogos_;
    std::optional<nlohmann::json> dicValues_;
    int64_t int_downloadIndex_ = 0;
    std::shared_ptr<TARNTarnwellAppsViewDelegate> delegate_;
    std::shared_ptr<platform::HttpCall> logoCall_;
    uint64_t logoGeneration_ = 0;
};
