#pragma once
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/ui/DialogView.h"
#include "platform/imaging/Geometry.h"

namespace platform {

class UIActionSheet;
class UIBarButtonItem;

// The action sheet's delegate; every operation is optional.
class UIActionSheetDelegate {
public:
    virtual ~UIActionSheetDelegate() = default;
    virtual void actionSheetClickedButtonAtIndex(UIActionSheet&, int64_t) {}
    virtual void actionSheetCancel(UIActionSheet&) {}
    virtual void willPresentActionSheet(UIActionSheet&) {}
    virtual void didPresentActionSheet(UIActionSheet&) {}
    virtual void actionSheetWillDismissWithButtonIndex(UIActionSheet&, int64_t) {}
    virtual void actionSheetDidDismissWithButtonIndex(UIActionSheet&, int64_t) {}
};

// The older action sheet: the destructive button first (when given), then the
// other buttons, then the cancel button last.
class UIActionSheet : public DialogView {
public:
    UIActionSheet() = default;
    UIActionSheet(const std::string& title, std::weak_ptr<UIActionSheetDelegate> delegate,
                  const std::optional<std::string>& cancelButtonTitle,
                  const std::optional<std::string>& destructiveButtonTitle,
                  const std::vector<std::string>& otherButtonTitles = {});

    std::shared_ptr<UIActionSheetDelegate> delegate() const { return delegate_.lock(); }
    void setDelegate(std::weak_ptr<UIActionSheetDelegate> delegate) { delegate_ = std::move(delegate); }
    int64_t destructiveButtonIndex() const { return destructiveIndex_; }
    void setDestructiveButtonIndex(int64_t index) { destructiveIndex_ = index; }

    // Where it is shown from only matters on a pad; every form shows it.
    void showInView(const std::shared_ptr<UIView>& view);
    void showFromRectInView(const Rect& rect, const std::shared_ptr<UIView>& view, bool animated);
    void showFromBarButtonItem(const std::shared_ptr<UIBarButtonItem>& item, bool animated);

protected:
    void sendWillPresent() override;
    void sendDidPresent() override;
    void sendClicked(int64_t index) override;
    void sendWillDismiss(int64_t index) override;
    void sendDidDismiss(int64_t index) override;

private:
    std::weak_ptr<UIActionSheetDelegate> delegate_;
    int64_t destructiveIndex_ = -1;
};

}  // namespace platform
