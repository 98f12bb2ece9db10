#pragma once
#include <memory>
#include <optional>
#include <string>

#include "platform/ui/Color.h"
#include "platform/imaging/UIImage.h"

// One look of a toolbar item, in its three states (pressed, not pressed,
// disabled): a picture, a caption and the caption's colour for each. Any of
// them may be missing.
class CToolBarItemConfig {
public:
    enum class State { Select, UnSelect, Disable };

    // Picture (by application image name; an empty name gives none), caption
    // and colour of one state.
    void configSelectImageLabelColor(const std::string& imageName, std::optional<std::string> text,
                                     std::optional<platform::Color> color);
    void configUnSelectImageLabelColor(const std::string& imageName, std::optional<std::string> text,
                                       std::optional<platform::Color> color);
    void configDisableImageLabelColor(const std::string& imageName, std::optional<std::string> text,
                                      std::optional<platform::Color> color);

    std::shared_ptr<platform::UIImage> image(State state) const;
    const std::optional<platform::Color>& color(State state) const;
    const std::optional<std::string>& text(State state) const;

    std::shared_ptr<platform::UIImage> selectImage() const { return selectImage_; }
    std::shared_ptr<platform::UIImage> unselectImage() const { return unselectImage_; }
    std::shared_ptr<platform::UIImage> disableImage() const { return disableImage_; }

private:
    std::shared_ptr<platform::UIImage> selectImage_;
    std::shared_ptr<platform::UIImage> unselectImage_;
    std::shared_ptr<platform::UIImage> disableImage_;
    std::optional<platform::Color> selectColor_;
    std::optional<platform::Color> unselectColor_;
    std::optional<platform::Color> disableColor_;
    std::optional<std::string> selectText_;
    std::optional<std::string> unselectText_;
    std::optional<std::string> disableText_;
};
