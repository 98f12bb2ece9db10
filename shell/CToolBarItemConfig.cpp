/*
 * Keeps one look's picture, caption and colour for each state and hands them out by state. Each
 * configuring method finds its picture by name at once and replaces all three values of its state,
 * so an absent caption or colour clears an earlier one. CToolBarItem reads the three getters for
 * the same state and changes its display only when all three are there.
 */
#include "shell/CToolBarItemConfig.h"

using platform::Color;
using platform::UIImage;

void CToolBarItemConfig::configSelectImageLabelColor(const std::string& imageName, std::optional<std::string> text,
                                                     std::optional<Color> color) {
    selectImage_ = UIImage::imageNamed(imageName);
    selectText_ = std::move(text);
    selectColor_ = color;
}

void CToolBarItemConfig::configUnSelectImageLabelColor(const std::string& imageName, std::optional<std::string> text,
                                                       std::optional<Color> color) {
    unselectImage_ = UIImage::imageNamed(imageName);
    unselectText_ = std::move(text);
    unselectColor_ = color;
}

void CToolBarItemConfig::configDisableImageLabelColor(const std::string& imageName, std::optional<std::string> text,
                                                      std::optional<Color> color) {
    disableImage_ = UIImage::imageNamed(imageName);
    disableText_ = std::move(text);
    disableColor_ = color;
}

std::shared_ptr<UIImage> CToolBarItemConfig::image(State state) const {
    switch (state) {
        case State::Select: return selectImage_;
        case State::UnSelect: return unselectImage_;
        case State::Disable: return disableImage_;
    }
    return nullptr;
}

// Returns a reference into this object, so it must not outlive the config, and a later configuring
// call changes what it shows. Disable breaks out of the switch to the common return, which gives
// each path a result.
const std::optional<Color>& CToolBarItemConfig::color(State state) const {
    switch (state) {
        case State::Select: return selectColor_;
        case State::UnSelect: return unselectColor_;
        case State::Disable: break;
    }
    return disableColor_;
}

const std::optional<std::string>& CToolBarItemConfig::text(State state) const {
    switch (state) {
        case State::Select: return selectText_;
        case State::UnSelect: return unselectText_;
        case State::Disable: break;
    }
    return disableText_;
}
