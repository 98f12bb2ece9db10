#pragma once
#include <string>

// The screen class and idiom of the device profile of this run.
class UIDeviceExtension {
public:
    enum Resolution {
        UIDeviceResolution_Unknown = 0,
        UIDeviceResolution_iPhoneStandard = 1,
        UIDeviceResolution_iPhoneRetina35 = 2,
        UIDeviceResolution_iPhoneRetina4 = 3,
        UIDeviceResolution_iPadStandard = 4,
        UIDeviceResolution_iPadRetina = 5,
    };

    // From the idiom, the scale (1 when the screen reports none) and the
    // screen height in pixels.
    static Resolution resolution();
    static std::string stringFromResolution(Resolution resolution);
    // A phone, or a device that reports no idiom.
    static bool isPhoneDevice();
    static bool isPadDevice() { return !isPhoneDevice(); }
    static bool isPhone4inchDevice() { return resolution() == UIDeviceResolution_iPhoneRetina4; }
};
