/*
 * Keeps a button's titles, colours and images in maps keyed by state word, and picks the value
 * that a given state shows. The setters store or erase a single entry; the getters go through
 * lookup, which falls back when a state has no entry. Measuring and describing start from the
 * current state's values, so flipping a control flag can change both without any entry being
 * touched.
 */
#include "platform/ui/UIButton.h"

#include "platform/services/MainThread.h"
#include "platform/ui/ScreenDescription.h"
#include "platform/ui/UIImageView.h"
#include "platform/ui/TextMetrics.h"

namespace platform {

UIButton::UIButton(UIButtonType type) : type_(type), titleLabel_(std::make_shared<UILabel>()) {
    titleLabel_->setFont(Font::systemFontOfSize(15.0));
}

// The delegated constructor has finished by then, so the title label exists when setFrame runs.
UIButton::UIButton(const Rect& frame, UIButtonType type) : UIButton(type) { setFrame(frame); }

// State 6 (disabled and selected) tries the keys 6, 2, 4 and then 0. An entry for 6 is not found
// from state 7, which tries 7, 2, 4, 1 and 0.
template <class T>
std::optional<T> UIButton::lookup(const std::map<uint64_t, T>& values, uint64_t state) {
    // The exact state first; then, for combined states, the disabled,
    // selected or highlighted part alone; then normal.
    const uint64_t candidates[] = {state, state & UIControlStateDisabled, state & UIControlStateSelected,
                                   state & UIControlStateHighlighted};
    for (uint64_t s : candidates) {
        // A flag missing from the state masks to 0. State 5 gives the candidates 5, 0, 4 and 1, so
        // without this skip the normal value would win over the selected one.
        if (s == UIControlStateNormal) continue;  // normal comes last
        auto it = values.find(s);
        if (it != values.end()) return it->second;
    }
    auto it = values.find(UIControlStateNormal);
    if (it != values.end()) return it->second;
    return std::nullopt;
}

template <class T>
static void store(std::map<uint64_t, T>& values, const std::optional<T>& value, uint64_t state) {
    // An empty optional brings the fallback back for this state, while an empty string is a value
    // and is kept.
    if (value) values[state] = *value;
    else values.erase(state);
}

void UIButton::setTitleForState(const std::optional<std::string>& title, uint64_t state) {
    QUILL_MAIN_THREAD("UIButton");
    store(titles_, title, state);
}
std::optional<std::string> UIButton::titleForState(uint64_t state) const { return lookup(titles_, state); }

void UIButton::setTitleColorForState(const std::optional<Color>& color, uint64_t state) {
    QUILL_MAIN_THREAD("UIButton");
    store(titleColors_, color, state);
}
std::optional<Color> UIButton::titleColorForState(uint64_t state) const { return lookup(titleColors_, state); }

void UIButton::setImageForState(std::shared_ptr<UIImage> image, uint64_t state) {
    QUILL_MAIN_THREAD("UIButton");
    if (image) images_[state] = std::move(image);
    else images_.erase(state);
}
std::shared_ptr<UIImage> UIButton::imageForState(uint64_t state) const {
    return lookup(images_, state).value_or(nullptr);
}

void UIButton::setBackgroundImageForState(std::shared_ptr<UIImage> image, uint64_t state) {
    QUILL_MAIN_THREAD("UIButton");
    if (image) backgrounds_[state] = std::move(image);
    else backgrounds_.erase(state);
}
std::shared_ptr<UIImage> UIButton::backgroundImageForState(uint64_t state) const {
    return lookup(backgrounds_, state).value_or(nullptr);
}

// Title and image count as side by side: text of 40 by 18 and an image of 20 by 24 give 60 by 24.
// The offered size and the background image play no part.
Size UIButton::sizeThatFits(Size) const {
    Size text = TextMetrics::sizeOfText(currentTitle(), titleLabel_->font());
    Size image = currentImage() ? currentImage()->size() : Size{};
    return Size{text.width + image.width, std::max(text.height, image.height)};
}

void UIButton::describeSelf(ScreenDescription& description) const {
    std::string text = currentTitle();
    if (text.empty()) {
        auto image = currentImage() ? currentImage() : currentBackgroundImage();
        // A plain button over an image view of its own shows that picture.
        for (size_t i = 0; !image && i < subviews().size(); ++i) {
            auto* picture = dynamic_cast<const UIImageView*>(subviews()[i].get());
            if (picture && !picture->isHidden()) image = picture->image();
        }
        // An invisible button laid over a picture (a mark, a key) shows the
        // topmost picture it covers among the views below it.
        if (UIView* parent = superviewPointer(); !image && parent) {
            const auto& siblings = parent->subviews();
            // After the search this is the button's own index. The walk then goes down from the
            // sibling just below it, so from index 3 it looks at 2, 1 and 0.
            size_t at = 0;
            while (at < siblings.size() && siblings[at].get() != this) ++at;
            while (!image && at-- > 0) {
                auto* picture = dynamic_cast<const UIImageView*>(siblings[at].get());
                // Siblings share the parent's coordinates, so the frames compare directly. A
                // picture without an image leaves the result null and the walk goes on.
                if (picture && !picture->isHidden() && picture->alpha() >= 0.01 &&
                    frame().containsRect(picture->frame())) {
                    image = picture->image();
                }
            }
        }
        if (!image) return;  // an invisible overlay button shows nothing of its own
        text = "(" + image->name() + ")";
    }
    // Highlighting is not reported, only disabled and selected.
    ScreenElement e = screenElement(ScreenElementKind::Button, text);
    if (!isEnabled()) e.states.push_back("disabled");
    if (isSelected()) e.states.push_back("selected");
    description.add(std::move(e));
}

}  // namespace platform
