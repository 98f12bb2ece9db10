#pragma once
#include <mutex>
#include <optional>
#include <string>

namespace platform {

enum class DeviceIdiom { Unspecified = -1, Phone = 0, Pad = 1 };

// Which biometric sensor the device has, for the log-in by face or finger.
enum class BiometryType { None = 0, TouchID = 1, FaceID = 2 };

// The device profile of this run: interface idiom, screen size in points and
// scale, system version. The application chooses it at start, tests per test
// (each test's owner holds a fresh one). Thread-safe.
class Device {
public:
    // The profile held by the current owner.
    static Device& currentDevice();

    DeviceIdiom userInterfaceIdiom() const;
    void setUserInterfaceIdiom(DeviceIdiom idiom);

    // Screen size in points.
    double screenWidth() const;
    double screenHeight() const;
    void setScreenSize(double width, double height);
    // Points to pixels; absent when the screen reports none.
    std::optional<double> screenScale() const;
    void setScreenScale(std::optional<double> scale);

    // The screen's bottom safe-area inset in points (home indicator).
    double safeAreaBottomInset() const;
    void setSafeAreaBottomInset(double inset);

    BiometryType biometryType() const;
    void setBiometryType(BiometryType type);

    std::string systemName() const;
    std::string systemVersion() const;
    void setSystemVersion(const std::string& version);

private:
    // The default profile: a phone, 375 x 667 points at scale 2, no biometric
    // sensor, system version "13.0".
    Device() = default;
    mutable std::mutex mutex_;
    DeviceIdiom idiom_ = DeviceIdiom::Phone;
    double width_ = 375.0;
    double height_ = 667.0;
    std::optional<double> scale_ = 2.0;
    double safeAreaBottom_ = 0.0;
    BiometryType biometry_ = BiometryType::None;
    std::string version_ = "13.0";
};

}  // namespace platform
