/*
 * Builds a table row with fixed frames and fills it from one JSON entry of the applications list.
 * The constructor creates the subviews once, and configureCellValues then changes just their
 * contents, so a row can be filled again for another entry. Texts pass through entryText, which
 * turns missing or wrongly typed fields into empty ones.
 */
#include "promotion/CellForTarnwellApps.h"

#include "core/UIDeviceExtension.h"
#include "platform/imaging/UIImage.h"
#include "platform/services/MainThread.h"

using namespace platform;

CellForTarnwellApps::CellForTarnwellApps()
    : UITableViewCell(UITableViewCellStyle::Default, kReuseIdentifier) {
    // Only the background and the description depend on the device: they are 310 and 220 wide on a
    // phone, 530 and 440 otherwise.
    const bool phone = UIDeviceExtension::isPhoneDevice();
    setSelectionStyle(UITableViewCellSelectionStyle::None);
    setBackgroundColor(Color::clearColor());
    imageViewBackground_ = std::make_shared<UIImageView>(Rect(5, 0, phone ? 310 : 530, 101));
    imageViewLogo_ = std::make_shared<UIImageView>(Rect(15, 25, 50, 50));
    labelTitle_ = std::make_shared<UILabel>(Rect(75, 7, 240, 30));
    labelTitle_->setTextColor(Color::whiteColor());
    labelTitle_->setBackgroundColor(Color::clearColor());
    labelDetailsTitle_ = std::make_shared<UILabel>(Rect(75, phone ? 30 : 23, phone ? 220 : 440, 70));
    labelDetailsTitle_->setTextColor(Color::grayColor());
    labelDetailsTitle_->setBackgroundColor(Color::clearColor());
    labelDetailsTitle_->setFont(Font::fontWithNameSize("Helvetica", 12));
    // The description may wrap to four lines within its height of 70.
    labelDetailsTitle_->setNumberOfLines(4);
    imageViewRowDetail_ = std::make_shared<UIImageView>(Rect(285, 42, 12, 15));
    // Subviews added later lie in front, so the background has to come first or it would cover the
    // others.
    for (const auto& view : std::initializer_list<std::shared_ptr<UIView>>{
             imageViewBackground_, imageViewLogo_, labelTitle_, labelDetailsTitle_, imageViewRowDetail_}) {
        contentView()->addSubview(view);
    }
}

std::string CellForTarnwellApps::entryText(const nlohmann::json& entry, const char* key) {
    if (!entry.is_object()) return {};
    auto it = entry.find(key);
    // The type is checked because get would throw for a field that is not a string, such as a
    // number or null.
    return it != entry.end() && it->is_string() ? it->get<std::string>() : std::string();
}

void CellForTarnwellApps::configureCellValues(const std::optional<nlohmann::json>& entry) {
    QUILL_MAIN_THREAD("CellForTarnwellApps");
    // Stored before the empty check, so dicOfCellValues matches the row after clearing as well.
    dicOfCellValues_ = entry;
    if (!entry) {
        // Everything set for an earlier entry is cleared, the logo included, so a reused row shows
        // nothing stale.
        imageViewBackground_->setImage(nullptr);
        imageViewLogo_->setImage(nullptr);
        labelTitle_->setText("");
        labelDetailsTitle_->setText("");
        return;
    }
    // The logo is not touched on this path: a reused row keeps the previous one until the table
    // sets another.
    imageViewBackground_->setImage(UIImage::imageNamed(UIDeviceExtension::isPhoneDevice()
                                                           ? "bg_tarnwellAppsPageCell"
                                                           : "bg_tarnwellAppsPageCell_iPad"));
    labelTitle_->setText(entryText(*entry, "Title"));
    labelDetailsTitle_->setText(entryText(*entry, "Description"));
}
