/*
 * Runs an overlay that fetches a list of applications, shows it as a table and closes again.
 * showTARNTarnwellAppsInViewOnApp covers the host view and sends the request; the reply reaches
 * listArrived, which takes the cover off, stores the array and adds the overlay with a table from
 * configureView. After the fade-in the logos load in a chain: downloadOneLogo starts a call, and
 * logoArrived stores the picture, reloads the table and asks for the next index. Cells are filled
 * from that same array and logo map. Closing slides the overlay out and drops the kept pointer
 * only when the slide has ended.
 */
#include "promotion/TARNTarnwellAppsView.h"

#include <algorithm>
#include <vector>

#include "core/UIDeviceExtension.h"
#include "platform/services/Bundle.h"
#include "platform/services/Device.h"
#include "platform/services/HttpCall.h"
#include "platform/services/InstanceOwner.h"
#include "platform/services/NotificationCenter.h"
#include "platform/services/MainThread.h"
#include "platform/ui/UIActivityIndicatorView.h"
#include "platform/ui/UIImageView.h"
#include "platform/ui/UILog.h"
#include "promotion/CellForTarnwellApps.h"
#include "promotion/Obj_StoreProduct_Caller.h"
#include "shell/CAppDelegate.h"
#include "shell/CFrameworkViewController.h"

using namespace platform;

// The one overlay, from its first use until it is removed.
struct TARNTarnwellAppsView::KeptAppsView {
    std::shared_ptr<TARNTarnwellAppsView> view;
};

namespace {

Size mainScreenSize() {
    const auto& device = Device::currentDevice();
    return Size{device.screenWidth(), device.screenHeight()};
}
}  // namespace

TARNTarnwellAppsView::TARNTarnwellAppsView(const Rect& frame) : UIView(frame) {}

TARNTarnwellAppsView::~TARNTarnwellAppsView() {
    // A logo still on its way is of no use to anyone now.
    if (logoCall_) logoCall_->cancel();
}

std::shared_ptr<TARNTarnwellAppsView> TARNTarnwellAppsView::shareTARNTarnwellAppsView() {
    auto kept = InstanceOwner::shared<TARNTarnwellAppsView::KeptAppsView>();
    if (!kept->view) {
        auto view = std::make_shared<TARNTarnwellAppsView>(rectForShowingAppsView(false));
        view->setBackgroundColor(Color::clearColor());
        // Not a child of the overlay: listArrived puts it into the host view beneath the overlay,
        // so closing has to take it out separately.
        view->viewOfBackground_ = std::make_shared<UIView>(Rect(0, 0, 1024, 768));
        view->viewOfBackground_->setBackgroundColor(Color::grayColor());
        view->viewOfBackground_->setAlpha(0.5);
        kept->view = view;
    }
    return kept->view;
}

std::shared_ptr<TARNTarnwellAppsView> TARNTarnwellAppsView::existingTARNTarnwellAppsView() {
    auto kept = InstanceOwner::installed<TARNTarnwellAppsView::KeptAppsView>();
    return kept ? kept->view : nullptr;
}

// The position in the table is the application number: 0 gives 1201, 1 gives 1203, 2 gives 1202.
// The codes are not in ascending order, so sorting them would change what is requested. A number
// below 0 or above 8 gives 1200.
int TARNTarnwellAppsView::codeOfApp(int64_t appNumber) {
    static constexpr int kCodes[] = {1201, 1203, 1202, 1205, 1204, 1206, 1207, 1208, 1209};
    if (appNumber < 0 || appNumber >= static_cast<int64_t>(std::size(kCodes))) return 1200;
    return kCodes[appNumber];
}

std::string TARNTarnwellAppsView::localizationStringWithKey(const std::optional<std::string>& key) {
    if (!key) return {};
    return Bundle::mainBundle().localizedString(*key, "Localizable");
}

// The 4 inch test comes first, or a device that passes both phone tests would get the shorter
// layout. A hidden frame starts at the lower edge of the screen, for example at y = 480 with a
// height of 460, so that no part of it shows.
Rect TARNTarnwellAppsView::rectForShowingAppsView(bool show) {
    if (UIDeviceExtension::isPhone4inchDevice()) return show ? Rect(0, 20, 320, 568) : Rect(0, 568, 320, 568);
    if (UIDeviceExtension::isPhoneDevice()) return show ? Rect(0, 20, 320, 460) : Rect(0, 480, 320, 460);
    return show ? Rect(0, 0, 1024, 788) : Rect(0, 768, 1024, 768);
}

void TARNTarnwellAppsView::showTARNTarnwellAppsInViewOnApp(const std::shared_ptr<UIView>& view, int64_t appNumber) {
    if (!view) return;
    auto overlay = shareTARNTarnwellAppsView();
    // Set before the request goes out, because listArrived and removeCover find the host view
    // through it.
    overlay->viewOfSuperView_ = view;

    Size coverSize{1024, 768};
    if (UIDeviceExtension::isPhone4inchDevice()) {
        coverSize = Size{320, 568};
    } else if (UIDeviceExtension::isPhoneDevice()) {
        coverSize = Size{320, 480};
    }
    auto cover = std::make_shared<UIView>(Rect(0, 0, coverSize.width, coverSize.height));
    cover->setBackgroundColor(Color::grayColor());
    cover->setAlpha(0.7);
    // No pointer to the cover is kept; removeCover finds it again by this tag.
    cover->setTag(kCoverTag);
    auto indicator = std::make_shared<UIActivityIndicatorView>(UIActivityIndicatorViewStyle::WhiteLarge);
    // The cover starts at the origin, so half its size is its centre: 320 x 568 gives (160, 284).
    indicator->setCenter(Point{coverSize.width / 2, coverSize.height / 2});
    cover->addSubview(indicator);
    indicator->startAnimating();
    view->addSubview(cover);

    // Application number 1, for example, ends the address with "?codeOfApp=1203".
    const auto url =
        InterfaceCaller::serviceURL(std::string(kRequestPath) + "?codeOfApp=" + std::to_string(codeOfApp(appNumber)));
    if (!url) {
        UILog::warn("no options service is configured (QUILLMERE_OPTIONS_HOST)");
        // Treated as a failed list, so the cover comes off and the failure notification is posted
        // although no request was sent.
        overlay->listArrived(std::nullopt);
        return;
    }
    InterfaceCaller::RequestServiceAndDelegate(*url, std::static_pointer_cast<InterfaceCallerDelegate>(overlay));
}

void TARNTarnwellAppsView::InterfaceCallerEndWithData(InterfaceCaller&, const std::optional<nlohmann::json>& data) {
    QUILL_MAIN_THREAD("TARNTarnwellAppsView");
    listArrived(data);
}

// Takes the cover off first, so that it does not stay on the host view when the list turns out
// unusable. An empty array counts as usable, since all_of holds for no elements; the table then
// has just its extra last section.
void TARNTarnwellAppsView::listArrived(const std::optional<nlohmann::json>& data) {
    removeCover();
    // The list is an array of objects; anything else is a failed list.
    const bool usable = data && data->is_array() &&
                        std::all_of(data->begin(), data->end(), [](const nlohmann::json& e) { return e.is_object(); });
    if (!usable) {
        NotificationCenter::defaultCenter().postNotificationName(kDidLoadFailedNotification);
        return;
    }
    auto superview = viewOfSuperView_.lock();
    // The host view went away during the load, so there is nothing to show the list in. This is
    // not posted as a failure.
    if (!superview) return;
    // Stored before configureView runs, because the table reloaded there takes its sections from
    // this array.
    arrayOfTarnwellApps_ = *data;
    if (UIDeviceExtension::isPadDevice()) {
        // Added before the overlay so that it lies beneath it. The alpha is set again because a
        // close animation takes it to 0.
        viewOfBackground_->setAlpha(0.5);
        superview->addSubview(viewOfBackground_);
    }
    const Size screen = mainScreenSize();
    setFrame(Rect(0, 0, screen.width, screen.height));
    superview->addSubview(shared_from_this());
    auto table = configureView();
    // Weak, so that the fade does not keep a discarded overlay alive just to load logos. Loading
    // starts when the fade has ended, so the reloads it causes do not fall into the animation.
    std::weak_ptr<TARNTarnwellAppsView> weak = std::static_pointer_cast<TARNTarnwellAppsView>(shared_from_this());
    UIView::animateWithDuration(
        kFadeInSeconds, [table] { table->setAlpha(1.0); },
        [weak](bool) {
            if (auto self = weak.lock()) self->downloadAllLogos();
        });
}

// Does nothing when the host view is gone or has no cover, so a close may call it whether or not
// the list has arrived.
void TARNTarnwellAppsView::removeCover() {
    if (auto superview = viewOfSuperView_.lock()) {
        if (auto cover = superview->viewWithTag(kCoverTag)) cover->removeFromSuperview();
    }
}

// Builds the content anew on each call. Views added later lie higher, so the clear close button
// comes last, above its picture, and receives the taps. The returned table has alpha 0, and the
// caller has to fade it in.
std::shared_ptr<UITableView> TARNTarnwellAppsView::configureView() {
    QUILL_MAIN_THREAD("TARNTarnwellAppsView");
    // Removing a view changes the list of children, so the loop walks over a copy.
    for (auto view : std::vector<std::shared_ptr<UIView>>(subviews())) view->removeFromSuperview();
    const Size screen = mainScreenSize();
    const bool phone = UIDeviceExtension::isPhoneDevice();

    auto background = std::make_shared<UIImageView>(Rect(0, 0, screen.width, screen.height));
    background->setImage(UIImage::imageNamed(UIDeviceExtension::isPhone4inchDevice() ? "bg_tarnwellAppsPage_iPhone5"
                                                                                       : "bg_tarnwellAppsPage"));
    if (!phone) background->setCornerRadius(10);
    addSubview(background);

    const double top = phone ? 55 : 111;
    // On a phone the table reaches the lower edge of the screen: a height of 568 gives 568 - 55 =
    // 513, starting at y = 55.
    const double height = screen.height - (phone ? 55 : 48);
    tableViewTarnwellApps_ = std::make_shared<UITableView>(Rect(0, top, screen.width, height), UITableViewStyle::Grouped);
    // shared_from_this needs an overlay already owned by a shared_ptr, which
    // shareTARNTarnwellAppsView sees to.
    auto self = std::static_pointer_cast<TARNTarnwellAppsView>(shared_from_this());
    tableViewTarnwellApps_->setDataSource(std::static_pointer_cast<UITableViewDataSource>(self));
    tableViewTarnwellApps_->setDelegate(std::static_pointer_cast<UITableViewDelegate>(self));
    tableViewTarnwellApps_->setBackgroundColor(Color::clearColor());
    tableViewTarnwellApps_->setSeparatorStyle(0);
    tableViewTarnwellApps_->setAlpha(0.0);
    if (!phone) tableViewTarnwellApps_->setCornerRadius(10);
    addSubview(tableViewTarnwellApps_);
    tableViewTarnwellApps_->reloadData();
    // Content 200 points taller than the table leaves room to scroll: a table 513 high gets 713.
    tableViewTarnwellApps_->setContentSize(Size{screen.width, height + 200});

    auto closeImage = std::make_shared<UIImageView>(Rect(screen.width - 42, 22, 30, 30));
    closeImage->setImage(UIImage::imageNamed("button_close_TARNTarnwellApps"));
    addSubview(closeImage);
    // The touch area is larger than the picture it covers: on a screen 320 wide it spans x from
    // 250 to 320, the picture from 278 to 308.
    buttonClose_ = std::make_shared<UIButton>(Rect(screen.width - 70, 0, 70, 70));
    buttonClose_->setBackgroundColor(Color::clearColor());
    // The overlay owns the button, so a strong capture in the button's action would form a cycle
    // and neither would be freed.
    std::weak_ptr<TARNTarnwellAppsView> weak = self;
    buttonClose_->addAction(
        [weak](UIControl& sender) {
            if (auto overlay = weak.lock()) overlay->event_close(sender);
        },
        UIControlEventTouchUpInside);
    addSubview(buttonClose_);
    return tableViewTarnwellApps_;
}

void TARNTarnwellAppsView::event_close(UIControl&) { removeTARNTarnwellAppsView(); }

// Acts on the kept overlay and does nothing without one. The two closures hold it strongly, so it
// lives until the animation has ended even when the host view lets go of it.
void TARNTarnwellAppsView::removeTARNTarnwellAppsView() {
    auto overlay = existingTARNTarnwellAppsView();
    if (!overlay) return;
    // The cover goes too, should the list still be on its way.
    overlay->removeCover();
    const Rect hidden = rectForShowingAppsView(false);
    UIView::animateWithDuration(
        kCloseSeconds,
        [overlay, hidden] {
            overlay->viewOfBackground_->setAlpha(0.0);
            overlay->setFrame(hidden);
        },
        [overlay](bool) {
            overlay->removeFromSuperview();
            overlay->viewOfBackground_->removeFromSuperview();
            auto kept = InstanceOwner::installed<TARNTarnwellAppsView::KeptAppsView>();
            // The pointer is cleared only if it still names this overlay; another one kept in the
            // meantime stays.
            if (kept && kept->view == overlay) kept->view.reset();
        });
}

// Three entries give sections 0 to 3, and section 3 has no entry. The cell and tap methods
// therefore compare the section with the array's size before they read it.
int64_t TARNTarnwellAppsView::numberOfSectionsInTableView(UITableView&) {
    QUILL_MAIN_THREAD("TARNTarnwellAppsView");
    // One section per entry and an empty last one.
    return static_cast<int64_t>(arrayOfTarnwellApps_.size()) + 1;
}

std::shared_ptr<UITableViewCell> TARNTarnwellAppsView::tableViewCellForRowAtIndexPath(UITableView& tableView,
                                                                                      const NSIndexPath& indexPath) {
    QUILL_MAIN_THREAD("TARNTarnwellAppsView");
    // The cast gives null for an empty pool and for a cell of another class alike, and a new cell
    // is made in both cases.
    auto cell = std::dynamic_pointer_cast<CellForTarnwellApps>(
        tableView.dequeueReusableCellWithIdentifier(CellForTarnwellApps::kReuseIdentifier));
    if (!cell) cell = std::make_shared<CellForTarnwellApps>();
    const auto section = static_cast<size_t>(indexPath.section());
    if (section < arrayOfTarnwellApps_.size()) {
        const auto& entry = arrayOfTarnwellApps_[section];
        cell->configureCellValues(entry);
        // Logos are keyed by title, so entries with equal titles share one picture.
        auto logo = dicCellLogos_.find(CellForTarnwellApps::entryText(entry, "Title"));
        // Set even when no logo has arrived, since a reused cell would otherwise keep the picture
        // of its former row.
        cell->imageViewLogo()->setImage(logo == dicCellLogos_.end() ? nullptr : logo->second);
    } else {
        cell->configureCellValues(std::nullopt);
    }
    return cell;
}

void TARNTarnwellAppsView::tableViewDidSelectRowAtIndexPath(UITableView&, const NSIndexPath& indexPath) {
    QUILL_MAIN_THREAD("TARNTarnwellAppsView");
    const auto section = static_cast<size_t>(indexPath.section());
    if (section >= arrayOfTarnwellApps_.size()) return;
    // Closing can drop other references to the overlay while delegate_ is still needed below, so
    // one is held until the method returns.
    auto keep = std::static_pointer_cast<TARNTarnwellAppsView>(shared_from_this());
    const nlohmann::json entry = arrayOfTarnwellApps_[section];
    removeTARNTarnwellAppsView();
    if (delegate_) {
        delegate_->appstoreShowApp(entry);
        return;
    }
    auto appDelegate = CAppDelegate::sharedAppDelegate();
    Obj_StoreProduct_Caller::sharedInstance()->showStoreProductBaseVC(CellForTarnwellApps::entryText(entry, "URL"),
                                                                      appDelegate ? appDelegate->cframework() : nullptr);
}

void TARNTarnwellAppsView::downloadAllLogos() {
    QUILL_MAIN_THREAD("TARNTarnwellAppsView");
    if (!arrayOfTarnwellApps_.empty()) downloadOneLogo(0);
}

// Starts one link of the chain. An index past the end returns at once, which is how the chain
// stops: with two entries the indexes run 0, 1 and then 2, which loads nothing.
void TARNTarnwellAppsView::downloadOneLogo(int64_t index) {
    QUILL_MAIN_THREAD("TARNTarnwellAppsView");
    if (index < 0 || static_cast<size_t>(index) >= arrayOfTarnwellApps_.size()) return;
    dicValues_ = arrayOfTarnwellApps_[static_cast<size_t>(index)];
    int_downloadIndex_ = index;
    HttpRequest request;
    request.url = CellForTarnwellApps::entryText(*dicValues_, "Image");
    // The reply names the logos' addresses: web addresses only, never a
    // local file, and never more than the bound.
    request.allowHttp = true;
    // One logo at a time: a chain started again replaces the one running.
    if (logoCall_) logoCall_->cancel();
    // The end of a replaced call may still arrive, so each start takes a new number. If call 4
    // gives way to call 5, a late end of 4 finds logoGeneration_ at 5 and is dropped.
    const uint64_t generation = ++logoGeneration_;
    // The worker puts the picture here and the end handler reads it. Both closures share
    // ownership, so the slot outlives this method.
    auto image = std::make_shared<std::shared_ptr<UIImage>>();
    std::weak_ptr<TARNTarnwellAppsView> weak = std::static_pointer_cast<TARNTarnwellAppsView>(shared_from_this());
    logoCall_ = HttpCall::start(
        "overlay logo",
        [request, image](HttpCall& call) mutable {
            std::vector<uint8_t> bytes;
            // A declared length over 2 MiB is refused at the head. A negative length passes, which
            // leaves the limit to the count in the body handler.
            request.onHead = [](const HttpResponse&, int64_t length) {
                return length < 0 || static_cast<uint64_t>(length) <= kMaxLogoBytes;
            };
            request.onBody = [&bytes](const char* data, size_t size) {
                // Tested before the insert, so the buffer does not pass the bound: with 2097000
                // bytes held, 200 more would exceed 2097152 and stop the transfer.
                if (bytes.size() + size > kMaxLogoBytes) return false;
                bytes.insert(bytes.end(), data, data + size);
                return true;
            };
            HttpResponse response = call.perform(request);
            // After an error status the slot stays null, which logoArrived takes as the end of the
            // chain.
            if (response.ok()) *image = UIImage::imageWithData(std::move(bytes));
            return response;
        },
        {},
        [weak, index, image, generation](const HttpResponse&) {
            auto self = weak.lock();
            if (self && self->logoGeneration_ == generation) self->logoArrived(index, *image);
        });
}

void TARNTarnwellAppsView::logoArrived(int64_t index, const std::shared_ptr<UIImage>& image) {
    // Released first, so that isLoadingLogo is false if the chain ends here; downloadOneLogo sets
    // it again when the chain goes on.
    logoCall_.reset();
    // A logo that does not load ends the chain, and so does an overlay that
    // is no longer shown.
    if (!image || !superview() || static_cast<size_t>(index) >= arrayOfTarnwellApps_.size()) return;
    dicCellLogos_[CellForTarnwellApps::entryText(arrayOfTarnwellApps_[static_cast<size_t>(index)], "Title")] = image;
    if (tableViewTarnwellApps_) tableViewTarnwellApps_->reloadData();
    downloadOneLogo(index + 1);
}
