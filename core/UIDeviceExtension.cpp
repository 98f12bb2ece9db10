/*
 * Sorts the current device into a screen class by idiom, scale and pixel height, and turns a class
 * into text. No result is kept, so each call asks the device again.
 */
#include "core/UIDeviceExtension.h"

#include "platform/services/Device.h"

UIDeviceExtension::Resolution UIDeviceExtension::resolution() {
    const auto& device = platform::Device::currentDevice();
    const double scale = device.screenScale().value_or(1.0);
    const double pixels = device.screenHeight() * scale;
    switch (device.userInterfaceIdiom()) {
        case platform::DeviceIdiom::Phone:
            if (scale == 1.0 && pixels == 480.0) return UIDeviceResolution_iPhoneStandard;
            if (scale >= 2.0 && pixels == 960.0) return UIDeviceResolution_iPhoneRetina35;
            // The one open-ended test: 667 points at scale 2 are 1334 pixels and land here too, as
            // does any taller phone screen.
            if (scale >= 2.0 && pixels >= 1136.0) return UIDeviceResolution_iPhoneRetina4;
            break;
        case platform::DeviceIdiom::Pad:
            if (scale == 1.0 && pixels == 1024.0) return UIDeviceResolution_iPadStandard;
            if (scale == 2.0 && pixels == 2048.0) return UIDeviceResolution_iPadRetina;
            break;
        default:
            break;
    }
    return UIDeviceResolution_Unknown;
}

std::string UIDeviceExtension::stringFromResolution(Resolution resolution) {
    switch (resolution) {
        case UIDeviceResolution_iPhoneStandard: return "iPhone Standard";
        case UIDeviceResolution_iPhoneRetina35: return "iPhone Retina 3.5\"";
        case UIDeviceResolution_iPhoneRetina4: return "iPhone Retina 4\"";
        case UIDeviceResolution_iPadStandard: return "iPad Standard";
        case UIDeviceResolution_iPadRetina: return "iPad Retina";
        default: return "Unknown";
    }
}

bool UIDeviceExtension::isPhoneDevice() {
    // An idiom that is neither Phone nor Pad counts as a phone here, although resolution() answers
    // Unknown for it.
    return platform::Device::currentDevice().userInterfaceIdiom() != platform::DeviceIdiom::Pad;
}
