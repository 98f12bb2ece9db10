#pragma once
#include <memory>
#include <string>
#include <vector>

#include "platform/ui/UIImage.h"
#include "platform/ui/UIImageView.h"
#include "platform/ui/UIViewController.h"

// The iPad theme picker. This build keeps only what start-up and the
// framework controller ask of it: the preset background names, the stored
// theme picture and the image view it changes.
class CThemeSettingViewController : public platform::UIViewController {
public:
    // Converts the theme files of older versions; there are none to convert
    // in this build.
    static void upgradePreviousThemes() {}
    // The preset background pictures, in the order given; a second call
    // replaces the list.
    static void addPresetBgImageNames(const std::vector<std::string>& names);
    static const std::vector<std::string>& presetBgImageNames();
    // The picture of the current theme: the first preset, nothing without
    // presets.
    static std::shared_ptr<platform::UIImage> defaultThemeImage();

    void setTargetBgImageView(std::weak_ptr<platform::UIImageView> view) { targetBgImageView_ = std::move(view); }
    std::shared_ptr<platform::UIImageView> targetBgImageView() const { return targetBgImageView_.lock(); }

private:
    std::weak_ptr<platform::UIImageView> targetBgImageView_;
};

// Registers the picker's interface file: a transparent panel area that takes
// no touches until the picker's panel is built.
void registerThemeSettingInterfaceFile();
