/*
 * Declares a button whose look depends on its control state: each property has a map from state
 * word to value, and the getters resolve a state through those maps. The current-value helpers
 * pass in the state computed by UIControl, so they follow its flags with nothing cached here.
 */
#pragma once
#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <string>

#include "platform/ui/Color.h"
#include "platform/ui/UIControl.h"
#include "platform/imaging/UIImage.h"
#include "platform/ui/UILabel.h"

namespace platform {

// The button stores its type and hands it back; drawing up its size or description does not depend
// on it.
enum class UIButtonType : int64_t { Custom = 0, System = 1 };

// A button with a title, an image and a background image per control state.
// A state without its own value shows the normal state's.
class UIButton : public UIControl {
public:
    explicit UIButton(UIButtonType type = UIButtonType::Custom);
    explicit UIButton(const Rect& frame, UIButtonType type = UIButtonType::Custom);
    static std::shared_ptr<UIButton> buttonWithType(UIButtonType type) { return std::make_shared<UIButton>(type); }

    UIButtonType buttonType() const { return type_; }

    // An empty optional removes the state's title. An empty string stays as that state's title and
    // hides the normal one.
    void setTitleForState(const std::optional<std::string>& title, uint64_t state);
    std::optional<std::string> titleForState(uint64_t state) const;
    void setTitleColorForState(const std::optional<Color>& color, uint64_t state);
    std::optional<Color> titleColorForState(uint64_t state) const;
    // A null image removes the state's entry, so the image maps hold no nulls.
    void setImageForState(std::shared_ptr<UIImage> image, uint64_t state);
    std::shared_ptr<UIImage> imageForState(uint64_t state) const;
    void setBackgroundImageForState(std::shared_ptr<UIImage> image, uint64_t state);
    std::shared_ptr<UIImage> backgroundImageForState(uint64_t state) const;

    // For the current state.
    std::string currentTitle() const { return titleForState(state()).value_or(""); }
    std::shared_ptr<UIImage> currentImage() const { return imageForState(state()); }
    std::shared_ptr<UIImage> currentBackgroundImage() const { return backgroundImageForState(state()); }

    // The label that holds the title's font (not a subview of its own).
    std::shared_ptr<UILabel> titleLabel() const { return titleLabel_; }

    Size sizeThatFits(Size size) const override;
    void describeSelf(ScreenDescription& description) const override;
    bool describesSubviews() const override { return true; }

private:
    // Defined in the .cpp file, so it can only be instantiated there, where its callers are.
    template <class T>
    static std::optional<T> lookup(const std::map<uint64_t, T>& values, uint64_t state);

    UIButtonType type_;
    // The keys are whole state words, so a combination such as 6 can have an entry of its own
    // beside 2 and 4.
    std::map<uint64_t, std::string> titles_;
    std::map<uint64_t, Color> titleColors_;
    std::map<uint64_t, std::shared_ptr<UIImage>> images_;
    std::map<uint64_t, std::shared_ptr<UIImage>> backgrounds_;
    // Made in the constructor; sizeThatFits reads its font without a null check.
    std::shared_ptr<UILabel> titleLabel_;
};

}  // namespace platform
