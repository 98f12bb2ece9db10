#pragma once
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/ui/Color.h"
#include "platform/ui/Font.h"
#include "platform/imaging/UIImage.h"
#include "platform/ui/UINavigationItem.h"
#include "platform/ui/UIView.h"

namespace platform {

// Text attributes of the bar's title.
struct TitleTextAttributes {
    std::optional<Color> foregroundColor;
    std::optional<double> strokeWidth;
    std::optional<Font> font;
};

// The bar at the top of a navigation stack: it shows the top item's title and
// bar buttons, and a back button when an item lies below (unless the top item
// hides it, or has left items that do not supplement it).
class UINavigationBar : public UIView {
public:
    UINavigationBar() : UIView(Rect(0, 0, 320, 44)) {}

    const std::vector<std::shared_ptr<UINavigationItem>>& items() const { return items_; }
    void setItems(std::vector<std::shared_ptr<UINavigationItem>> items) { items_ = std::move(items); }
    std::shared_ptr<UINavigationItem> topItem() const { return items_.empty() ? nullptr : items_.back(); }
    std::shared_ptr<UINavigationItem> backItem() const;

    // Whether a back button shows now, and its title.
    bool showsBackButton() const;
    std::string backButtonTitle() const;
    // Set by the navigation controller: what the back button does.
    void setBackAction(std::function<void()> action) { backAction_ = std::move(action); }
    bool pressBack();

    Color tintColor() const { return tint_; }
    void setTintColor(Color color) { tint_ = color; }
    std::optional<Color> barTintColor() const { return barTint_; }
    void setBarTintColor(std::optional<Color> color) { barTint_ = color; }
    std::shared_ptr<UIImage> backgroundImage() const { return background_; }
    void setBackgroundImage(std::shared_ptr<UIImage> image) { background_ = std::move(image); }
    const TitleTextAttributes& titleTextAttributes() const { return titleAttributes_; }
    void setTitleTextAttributes(const TitleTextAttributes& attributes) { titleAttributes_ = attributes; }
    bool isTranslucent() const { return translucent_; }
    void setTranslucent(bool translucent) { translucent_ = translucent; }

    void describeSelf(ScreenDescription& description) const override;

private:
    std::vector<std::shared_ptr<UINavigationItem>> items_;
    std::function<void()> backAction_;
    Color tint_ = Color::rgba(0.0, 0.48, 1.0);
    std::optional<Color> barTint_;
    std::shared_ptr<UIImage> background_;
    TitleTextAttributes titleAttributes_;
    bool translucent_ = true;
};

}  // namespace platform
