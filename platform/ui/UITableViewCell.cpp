/*
 * Creates a row's labels and image on demand, lays them out, and turns the row into entries of a
 * screen description. The part getters build a view on first call, put it in the content view and
 * ask for layout, and layoutSubviews places whatever exists by then. Edit mode and the delete
 * button both go through changeState, which frames the change with the two transition hooks.
 * describeSelf reads the resulting flags and asks the owning table for the row number and the
 * actions.
 */
#include "platform/ui/UITableViewCell.h"

#include "platform/services/MainThread.h"
#include "platform/ui/ScreenDescriber.h"
#include "platform/ui/ScreenDescription.h"
#include "platform/ui/UITableView.h"

namespace platform {

UITableViewCell::UITableViewCell(UITableViewCellStyle style, std::string reuseIdentifier)
    : UIView(Rect(0, 0, 320, 44)),
      style_(style),
      reuseIdentifier_(std::move(reuseIdentifier)),
      contentView_(std::make_shared<UIView>(Rect(0, 0, 320, 44))) {
    setBackgroundColor(Color::whiteColor());
    contentView_->setAutoresizingMask(UIViewAutoresizingFlexibleWidth | UIViewAutoresizingFlexibleHeight);
}

std::shared_ptr<UILabel> UITableViewCell::textLabel() {
    if (!textLabel_) {
        // The content view joins the cell only once something needs it, and layoutSubviews makes
        // the same check. Index 0 puts it behind subviews added earlier, such as an accessory
        // view.
        if (!contentView_->superviewPointer()) insertSubviewAtIndex(contentView_, 0);
        textLabel_ = std::make_shared<UILabel>();
        contentView_->addSubview(textLabel_);
        setNeedsLayout();
    }
    return textLabel_;
}

std::shared_ptr<UILabel> UITableViewCell::detailTextLabel() {
    if (style_ == UITableViewCellStyle::Default) return nullptr;
    if (!detailTextLabel_) {
        if (!contentView_->superviewPointer()) insertSubviewAtIndex(contentView_, 0);
        // Merely asking for this label changes the layout: once it exists, a Value1 or Value2 row
        // leaves its text label only half the width.
        detailTextLabel_ = std::make_shared<UILabel>();
        detailTextLabel_->setFont(Font::systemFontOfSize(style_ == UITableViewCellStyle::Subtitle ? 12.0 : 17.0));
        detailTextLabel_->setTextColor(Color::grayColor());
        contentView_->addSubview(detailTextLabel_);
        setNeedsLayout();
    }
    return detailTextLabel_;
}

std::shared_ptr<UIImageView> UITableViewCell::imageView() {
    if (!imageView_) {
        if (!contentView_->superviewPointer()) insertSubviewAtIndex(contentView_, 0);
        imageView_ = std::make_shared<UIImageView>();
        contentView_->addSubview(imageView_);
        setNeedsLayout();
    }
    return imageView_;
}

void UITableViewCell::setAccessoryView(std::shared_ptr<UIView> view) {
    QUILL_MAIN_THREAD("UITableViewCell");
    // The old view must be detached before the pointer is overwritten. After a null argument,
    // layout falls back to the width reserved for the accessory type.
    if (accessoryView_) accessoryView_->removeFromSuperview();
    accessoryView_ = std::move(view);
    if (accessoryView_) addSubview(accessoryView_);
    setNeedsLayout();
}

void UITableViewCell::setSelected(bool selected, bool) {
    QUILL_MAIN_THREAD("UITableViewCell");
    // Only the flag changes: the animation argument is ignored and no layout is requested.
    selected_ = selected;
}
void UITableViewCell::setHighlighted(bool highlighted, bool) {
    QUILL_MAIN_THREAD("UITableViewCell");
    highlighted_ = highlighted;
}
void UITableViewCell::setEditing(bool editing, bool) {
    QUILL_MAIN_THREAD("UITableViewCell");
    // The other flag is passed on as it stands, so leaving edit mode does not by itself hide a
    // delete button.
    changeState(editing, showingDelete_);
}

void UITableViewCell::setShowingDeleteConfirmation(bool showing) {
    QUILL_MAIN_THREAD("UITableViewCell");
    changeState(editing_, showing);
}

uint64_t UITableViewCell::stateMask() const {
    // Edit mode alone gives 1, the delete button alone 2, both together 3.
    return (editing_ ? UITableViewCellStateShowingEditControlMask : 0) |
           (showingDelete_ ? UITableViewCellStateShowingDeleteConfirmationMask : 0);
}

void UITableViewCell::changeState(bool editing, bool showingDelete) {
    const uint64_t before = stateMask();
    const uint64_t after = (editing ? UITableViewCellStateShowingEditControlMask : 0) |
                           (showingDelete ? UITableViewCellStateShowingDeleteConfirmationMask : 0);
    if (before == after) return;
    // The hooks are virtual and may drop the last outside reference to the cell, so this one keeps
    // the members valid until the end. For a cell no shared_ptr owns, lock() gives null where
    // shared_from_this() would throw.
    auto keep = weak_from_this().lock();
    // The flags still hold the old values here. When a cell in edit mode gains its delete button,
    // an override is passed 3 while stateMask() still returns 1; in didTransitionToState both are
    // 3.
    willTransitionToState(after);
    editing_ = editing;
    showingDelete_ = showingDelete;
    setNeedsLayout();
    didTransitionToState(after);
}

std::shared_ptr<UITableView> UITableViewCell::tableView() const {
    // Climbs the whole chain, so views between the cell and its table do not matter.
    for (auto v = superview(); v; v = v->superview()) {
        if (auto table = std::dynamic_pointer_cast<UITableView>(v)) return table;
    }
    return nullptr;
}

void UITableViewCell::layoutSubviews() {
    if (!contentView_->superviewPointer()) insertSubviewAtIndex(contentView_, 0);
    Rect b = bounds();
    // An accessory view takes its own width and overrides the type; without one, each type except
    // None reserves 33.
    double accessoryWidth = accessoryView_ ? accessoryView_->frame().width()
                            : accessory_ != UITableViewCellAccessoryType::None ? 33.0
                                                                                : 0.0;
    double indent = editing_ ? 38.0 : 0.0;
    // A 320 wide cell in edit mode with a disclosure indicator gets a content view at 38 that is
    // 320 - 33 - 38 = 249 wide. The clamp stops very narrow cells from producing a negative width.
    contentView_->setFrame(Rect(indent, 0, std::max(0.0, b.width() - accessoryWidth - indent), b.height()));
    if (accessoryView_) {
        Rect f = accessoryView_->frame();
        accessoryView_->setFrame(Rect(b.width() - f.width(), (b.height() - f.height()) / 2.0, f.width(), f.height()));
    }
    // Read after the frame is set, so it has the new size. The parts are placed in the content
    // view's own coordinates, which is why the indent is not added again.
    Rect c = contentView_->bounds();
    double x = 15.0;
    if (imageView_ && imageView_->image()) {
        Size s = imageView_->image()->size();
        imageView_->setFrame(Rect(x, (c.height() - s.height) / 2.0, s.width, s.height));
        // An image 29 wide moves the text start from 15 to 59. An image view without an image
        // takes no room.
        x += s.width + 15.0;
    }
    double w = std::max(0.0, c.width() - x - 15.0);
    // At height 44 the text label spans 4.4 to 24.2 and the detail label 24.2 to 39.6. A Subtitle
    // cell whose detail label was never requested drops to the last branch, and its text fills the
    // full height.
    if (style_ == UITableViewCellStyle::Subtitle && detailTextLabel_) {
        if (textLabel_) textLabel_->setFrame(Rect(x, c.height() * 0.1, w, c.height() * 0.45));
        detailTextLabel_->setFrame(Rect(x, c.height() * 0.55, w, c.height() * 0.35));
    } else if (detailTextLabel_) {
        if (textLabel_) textLabel_->setFrame(Rect(x, 0, w / 2.0, c.height()));
        detailTextLabel_->setFrame(Rect(x + w / 2.0, 0, w / 2.0, c.height()));
    } else if (textLabel_) {
        textLabel_->setFrame(Rect(x, 0, w, c.height()));
    }
}

void UITableViewCell::describeSelf(ScreenDescription& description) const {
    auto table = tableView();
    auto indexPath = table ? table->indexPathForCell(*this) : std::nullopt;
    ScreenElement e = screenElement(ScreenElementKind::Row);
    // A row keeps its number in its table wherever the table is scrolled.
    if (table && indexPath) e.number = table->describedRowNumber(*indexPath);
    e.text = ScreenDescriber::joinedLabelTexts(*this);
    if (table && table->showsCheckMarks()) e.text = std::string(selected_ ? "[x] " : "[ ] ") + e.text;
    else if (selected_) e.states.push_back("selected");
    if (accessory_ == UITableViewCellAccessoryType::Checkmark) e.states.push_back("checked");
    if (accessory_ == UITableViewCellAccessoryType::DisclosureIndicator) e.states.push_back("more");
    describeRowStates(e.states);
    if (table && indexPath) {
        // The closures may outlive the table, so they hold it weakly and report false once it is
        // gone.
        std::weak_ptr<UITableView> weak = table;
        NSIndexPath ip = *indexPath;
        e.activate = [weak, ip] {
            auto t = weak.lock();
            return t && t->tapRowAtIndexPath(ip);
        };
        e.swipe = [weak, ip] {
            auto t = weak.lock();
            return t && t->swipeRowAtIndexPath(ip);
        };
    }
    // Comes after the table's swipe is assigned so that the cell's own action replaces it.
    if (auto own = ownSwipeAction()) e.swipe = std::move(own);
    auto control = markControl();
    if (control) {
        // A finger on the button: only while it shows and takes touches.
        std::weak_ptr<UIControl> weakControl = control;
        e.mark = [weakControl] {
            auto c = weakControl.lock();
            if (!c || !c->isVisibleOnScreen() || !c->isEnabled() || !c->isUserInteractionEnabled()) return false;
            c->sendActionsForControlEvents(UIControlEventTouchUpInside);
            return true;
        };
    }
    description.add(std::move(e));
    // Has to follow the add directly, while the row is still the last element; e itself has been
    // moved from.
    const int64_t row = description.elements().back().number;
    if (showingDelete_ && table && indexPath) {
        ScreenElement del;
        del.kind = ScreenElementKind::Button;
        del.text = table->deleteConfirmationTitle(*indexPath);
        std::weak_ptr<UITableView> weak = table;
        del.activate = [weak] {
            auto t = weak.lock();
            return t && t->pressDeleteConfirmation();
        };
        description.add(std::move(del));
    }
    // The row's own buttons, named by the row; its select button is the
    // row's mark ("marked" among its states, reached with `mark N`).
    const int64_t outer = description.enclosingRow();
    // The previous value is restored at the end, so that later elements are not attributed to this
    // row.
    description.setEnclosingRow(row);
    ScreenDescriber::describeControlsIn(*this, description, control.get());
    describeRowParts(description);
    description.setEnclosingRow(outer);
}

}  // namespace platform
