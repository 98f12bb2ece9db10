#pragma once
#include <optional>

#include "platform/ui/Color.h"
#include "platform/ui/UINavigationBar.h"

namespace platform {

// The look of navigation bars: background kind and colour, title colour.
// The application-wide proxy gives every navigation bar its standard and
// scroll-edge look (appearanceProxy).
class UINavigationBarAppearance {
public:
    enum class Background { Default, Opaque, Transparent };

    void configureWithOpaqueBackground() {
        background_ = Background::Opaque;
        backgroundColor_ = Color::whiteColor();
    }
    Background background() const { return background_; }
    std::optional<Color> backgroundColor() const { return backgroundColor_; }
    void setBackgroundColor(std::optional<Color> color) { backgroundColor_ = color; }
    const TitleTextAttributes& titleTextAttributes() const { return titleAttributes_; }
    void setTitleTextAttributes(const TitleTextAttributes& attributes) { titleAttributes_ = attributes; }

    struct Proxy;
    static Proxy& appearanceProxy();


private:
    Background background_ = Background::Default;
    std::optional<Color> backgroundColor_;
    TitleTextAttributes titleAttributes_;
};

// The looks every navigation bar of the application takes.
struct UINavigationBarAppearance::Proxy {
    std::optional<UINavigationBarAppearance> standardAppearance;
    std::optional<UINavigationBarAppearance> scrollEdgeAppearance;
};

}  // namespace platform
