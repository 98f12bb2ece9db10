#pragma once
#include <cstddef>
#include <memory>
#include <string>

#include "platform/ui/UIButton.h"
#include "platform/imaging/UIImage.h"
#include "platform/ui/UITextField.h"
#include "platform/ui/UIView.h"

namespace platform {

class UISearchBar;

// The search bar's delegate; every operation is optional.
class UISearchBarDelegate {
public:
    virtual ~UISearchBarDelegate() = default;
    virtual bool searchBarShouldBeginEditing(UISearchBar&) { return true; }
    virtual void searchBarTextDidBeginEditing(UISearchBar&) {}
    virtual void searchBarTextDidEndEditing(UISearchBar&) {}
    // The range counts characters (code points) of the current text.
    virtual bool searchBarShouldChangeTextInRangeReplacementText(UISearchBar&, size_t /*location*/,
                                                                 size_t /*length*/, const std::string& /*text*/) {
        return true;
    }
    // The user changed the text (typing, deleting, clearing); not sent when
    // code sets the text.
    virtual void searchBarTextDidChange(UISearchBar&, const std::string& /*text*/) {}
    virtual void searchBarSearchButtonClicked(UISearchBar&) {}
    virtual void searchBarCancelButtonClicked(UISearchBar&) {}
};

// A search field with an optional cancel button beside it, usually a table's
// header view. The field is a text field inside the bar: a finger taps it to
// give it focus and the driver types into it like any field; the return key
// is the search button. The delegate is held weakly.
class UISearchBar : public UIView {
public:
    static constexpr double kBarHeight = 44.0;

    explicit UISearchBar(const Rect& frame = Rect());
    ~UISearchBar() override;

    std::string text() const { return field_->text(); }
    // Sets the text without telling the delegate.
    void setText(const std::string& text) { field_->setText(text); }
    std::string placeholder() const { return field_->placeholder(); }
    void setPlaceholder(const std::string& placeholder) { field_->setPlaceholder(placeholder); }
    std::shared_ptr<UIImage> backgroundImage() const { return backgroundImage_; }
    void setBackgroundImage(std::shared_ptr<UIImage> image) { backgroundImage_ = std::move(image); }
    bool showsCancelButton() const { return showsCancel_; }
    void setShowsCancelButton(bool shows, bool animated = false);

    std::shared_ptr<UISearchBarDelegate> delegate() const { return delegate_.lock(); }
    void setDelegate(std::weak_ptr<UISearchBarDelegate> delegate) { delegate_ = std::move(delegate); }

    // The field the text is typed into, and the cancel button.
    std::shared_ptr<UITextField> searchField() const { return field_; }
    std::shared_ptr<UIButton> cancelButton() const { return cancel_; }

    // Focus goes to the field.
    bool canBecomeFirstResponder() const override { return true; }
    bool becomeFirstResponder() override { return field_->becomeFirstResponder(); }
    bool resignFirstResponder() override { return field_->resignFirstResponder(); }
    bool isEditing() const { return field_->isEditing(); }

    Size sizeThatFits(Size size) const override;
    void layoutSubviews() override;

private:
    class FieldDelegate;
    void fieldEditingChanged();
    void fieldReturned();
    void cancelPressed();

    std::shared_ptr<UITextField> field_;
    std::shared_ptr<UIButton> cancel_;
    std::shared_ptr<FieldDelegate> fieldDelegate_;
    std::shared_ptr<UIImage> backgroundImage_;
    std::weak_ptr<UISearchBarDelegate> delegate_;
    bool showsCancel_ = false;
};

}  // namespace platform
