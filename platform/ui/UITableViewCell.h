#pragma once
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/ui/NSIndexPath.h"
#include "platform/ui/UIControl.h"
#include "platform/ui/UIImageView.h"
#include "platform/ui/UILabel.h"
#include "platform/ui/UIView.h"

namespace platform {

class UITableView;

enum class UITableViewCellStyle : int64_t { Default = 0, Value1 = 1, Value2 = 2, Subtitle = 3 };
enum class UITableViewCellAccessoryType : int64_t {
    None = 0,
    DisclosureIndicator = 1,
    DetailDisclosureButton = 2,
    Checkmark = 3,
    DetailButton = 4,
};
enum class UITableViewCellSelectionStyle : int64_t { None = 0, Blue = 1, Gray = 2, Default = 3 };
enum class UITableViewCellEditingStyle : int64_t { None = 0, Delete = 1, Insert = 2 };

// A row's state as its table shows it: the bits combine.
inline constexpr uint64_t UITableViewCellStateDefaultMask = 0;
inline constexpr uint64_t UITableViewCellStateShowingEditControlMask = 1;
inline constexpr uint64_t UITableViewCellStateShowingDeleteConfirmationMask = 2;

// A table row. Its parts (text label, detail label, image view) live in its
// content view and are made on first use. Cells with a reuse identifier go
// back to their table's reuse pool when their row leaves the screen or the
// table reloads.
class UITableViewCell : public UIView {
public:
    explicit UITableViewCell(UITableViewCellStyle style = UITableViewCellStyle::Default,
                             std::string reuseIdentifier = {});

    const std::string& reuseIdentifier() const { return reuseIdentifier_; }
    UITableViewCellStyle style() const { return style_; }
    std::shared_ptr<UIView> contentView() const { return contentView_; }
    std::shared_ptr<UILabel> textLabel();
    // Empty for the default style, which has no detail text.
    std::shared_ptr<UILabel> detailTextLabel();
    std::shared_ptr<UIImageView> imageView();

    UITableViewCellAccessoryType accessoryType() const { return accessory_; }
    void setAccessoryType(UITableViewCellAccessoryType type) { accessory_ = type; }
    std::shared_ptr<UIView> accessoryView() const { return accessoryView_; }
    void setAccessoryView(std::shared_ptr<UIView> view);
    UITableViewCellSelectionStyle selectionStyle() const { return selectionStyle_; }
    void setSelectionStyle(UITableViewCellSelectionStyle style) { selectionStyle_ = style; }

    bool isSelected() const { return selected_; }
    virtual void setSelected(bool selected, bool animated);
    bool isHighlighted() const { return highlighted_; }
    virtual void setHighlighted(bool highlighted, bool animated);
    bool isEditing() const { return editing_; }
    virtual void setEditing(bool editing, bool animated);
    bool showingDeleteConfirmation() const { return showingDelete_; }
    // The state bits above.
    uint64_t stateMask() const;
    // Told around every change of the state bits (entering or leaving edit
    // mode, the delete button shown or hidden) with the new bits.
    virtual void willTransitionToState(uint64_t /*state*/) {}
    virtual void didTransitionToState(uint64_t /*state*/) {}
    // Called before the table hands the cell out again from its reuse pool.
    virtual void prepareForReuse() {}

    // The table this cell is a row of (its superview chain), if any.
    std::shared_ptr<UITableView> tableView() const;

    void layoutSubviews() override;
    void describeSelf(ScreenDescription& description) const override;
    bool describesSubviews() const override { return false; }

protected:
    // States a row of a subclass shows beyond the table's own ("marked", ...),
    // added to its description line.
    virtual void describeRowStates(std::vector<std::string>& /*states*/) const {}
    // What a sideways swipe on the row does, for rows with a swipe action of
    // their own; empty: the table's swipe to delete.
    virtual std::function<bool()> ownSwipeAction() const { return {}; }
    // The row's own select button (a mark that is not the row's selection);
    // none by default.
    virtual std::shared_ptr<UIControl> markControl() const { return nullptr; }
    // Parts a subclass describes itself after the row's controls (a button
    // that shows only a picture beside it); its buttons are named by the row.
    virtual void describeRowParts(ScreenDescription& /*description*/) const {}

private:
    friend class UITableView;
    void setShowingDeleteConfirmation(bool showing);
    // Applies a change of the state bits between the two transition calls.
    void changeState(bool editing, bool showingDelete);

    UITableViewCellStyle style_;
    std::string reuseIdentifier_;
    std::shared_ptr<UIView> contentView_;
    std::shared_ptr<UILabel> textLabel_;
    std::shared_ptr<UILabel> detailTextLabel_;
    std::shared_ptr<UIImageView> imageView_;
    UITableViewCellAccessoryType accessory_ = UITableViewCellAccessoryType::None;
    std::shared_ptr<UIView> accessoryView_;
    UITableViewCellSelectionStyle selectionStyle_ = UITableViewCellSelectionStyle::Default;
    bool selected_ = false;
    bool highlighted_ = false;
    // Where the owning table shows the cell now; empty while it shows none.
    std::optional<NSIndexPath> indexPath_;
    bool inReusePool_ = false;
    bool editing_ = false;
    bool showingDelete_ = false;
};

}  // namespace platform
