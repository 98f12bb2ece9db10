#pragma once
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/ui/DialogView.h"
#include "platform/ui/UITextField.h"

namespace platform {

class UIAlertView;

// The alert view's delegate; every operation is optional.
class UIAlertViewDelegate {
public:
    virtual ~UIAlertViewDelegate() = default;
    virtual void alertViewClickedButtonAtIndex(UIAlertView&, int64_t) {}
    virtual void alertViewCancel(UIAlertView&) {}
    virtual void willPresentAlertView(UIAlertView&) {}
    virtual void didPresentAlertView(UIAlertView&) {}
    virtual void alertViewWillDismissWithButtonIndex(UIAlertView&, int64_t) {}
    virtual void alertViewDidDismissWithButtonIndex(UIAlertView&, int64_t) {}
};

enum class UIAlertViewStyle : int64_t { Default = 0, SecureTextInput = 1, PlainTextInput = 2, LoginAndPasswordInput = 3 };

// The older alert: title, message, buttons (the cancel button first when
// given), a numeric tag, a delegate held weakly, and with the text-input
// styles one or two text fields (the password field secure).
class UIAlertView : public DialogView {
public:
    UIAlertView() = default;
    UIAlertView(const std::string& title, const std::string& message, std::weak_ptr<UIAlertViewDelegate> delegate,
                const std::optional<std::string>& cancelButtonTitle,
                const std::vector<std::string>& otherButtonTitles = {});

    std::shared_ptr<UIAlertViewDelegate> delegate() const { return delegate_.lock(); }
    std::weak_ptr<UIAlertViewDelegate> weakDelegate() const { return delegate_; }
    void setDelegate(std::weak_ptr<UIAlertViewDelegate> delegate) { delegate_ = std::move(delegate); }

    UIAlertViewStyle alertViewStyle() const { return style_; }
    void setAlertViewStyle(UIAlertViewStyle style);
    // Empty when the style has no such field.
    std::shared_ptr<UITextField> textFieldAtIndex(int64_t index) const;

    // The system cancels the alert (not a button press): alertViewCancel,
    // then a dismissal with the cancel button's index.
    void cancelBySystem();

protected:
    void sendWillPresent() override;
    void sendDidPresent() override;
    void sendClicked(int64_t index) override;
    void sendWillDismiss(int64_t index) override;
    void sendDidDismiss(int64_t index) override;
    std::vector<std::shared_ptr<UITextField>> dialogTextFields() const override { return fields_; }

private:
    std::weak_ptr<UIAlertViewDelegate> delegate_;
    UIAlertViewStyle style_ = UIAlertViewStyle::Default;
    std::vector<std::shared_ptr<UITextField>> fields_;
};

}  // namespace platform
