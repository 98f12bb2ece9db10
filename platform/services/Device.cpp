#include "platform/services/Device.h"

namespace platform {

Device& Device::currentDevice() {
    static Device device;
    return device;
}

DeviceIdiom Device::userInterfaceIdiom() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return idiom_;
}

void Device::setUserInterfaceIdiom(DeviceIdiom idiom) {
    std::lock_guard<std::mutex> lock(mutex_);
    idiom_ = idiom;
}

double Device::screenWidth() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return width_;
}

double Device::screenHeight() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return height_;
}

void Device::setScreenSize(double width, double height) {
    std::lock_guard<std::mutex> lock(mutex_);
    width_ = width;
    height_ = height;
}

std::optional<double> Device::screenScale() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return scale_;
}

void Device::setScreenScale(std::optional<double> scale) {
    std::lock_guard<std::mutex> lock(mutex_);
    scale_ = scale;
}

double Device::safeAreaBottomInset() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return safeAreaBottom_;
}

void Device::setSafeAreaBottomInset(double inset) {
    std::lock_guard<std::mutex> lock(mutex_);
    safeAreaBottom_ = inset;
}

BiometryType Device::biometryType() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return biometry_;
}

void Device::setBiometryType(BiometryType type) {
    std::lock_guard<std::mutex> lock(mutex_);
    biometry_ = type;
}

std::string Device::systemName() const { return "iOS"; }

std::string Device::systemVersion() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return version_;
}

void Device::setSystemVersion(const std::string& version) {
    std::lock_guard<std::mutex> lock(mutex_);
    version_ = version;
}

void Device::reset() {
    std::lock_guard<std::mutex> lock(mutex_);
    idiom_ = DeviceIdiom::Phone;
    width_ = 375.0;
    height_ = 667.0;
    scale_ = 2.0;
    safeAreaBottom_ = 0.0;
    biometry_ = BiometryType::None;
    version_ = "13.0";
}

}  // namespace platform
