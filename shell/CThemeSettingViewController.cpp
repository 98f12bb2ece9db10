#include "shell/CThemeSettingViewController.h"

#include "platform/services/Device.h"
#include "platform/ui/InterfaceFile.h"

namespace {
std::vector<std::string>& presets() {
    static std::vector<std::string> names;
    return names;
}
}  // namespace

void CThemeSettingViewController::addPresetBgImageNames(const std::vector<std::string>& names) { presets() = names; }

const std::vector<std::string>& CThemeSettingViewController::presetBgImageNames() { return presets(); }

std::shared_ptr<platform::UIImage> CThemeSettingViewController::defaultThemeImage() {
    if (presets().empty()) return nullptr;
    return platform::UIImage::imageNamed(presets().front());
}

void registerThemeSettingInterfaceFile() {
    platform::InterfaceFile::registerBuilder(
        "CThemeSettingViewController-iPad",
        [](platform::InterfaceFileContents&, const platform::InterfaceFileOwner& owner) {
            auto* picker = owner.as<CThemeSettingViewController>();
            if (!picker) return;
            const auto& device = platform::Device::currentDevice();
            auto root = std::make_shared<platform::UIView>(
                platform::Rect(0, 0, device.screenWidth(), device.screenHeight()));
            root->setUserInteractionEnabled(false);
            picker->setView(root);
        });
}
