/*
 * Keeps a changeable description of the device for the rest of the program to query. currentDevice
 * fetches the instance from InstanceOwner, and the getters and setters then read or replace fields
 * under that instance's mutex. Values are returned by copy, so a caller holds no reference into
 * the locked state. Separate calls lock separately, so width and height read one after the other
 * may straddle a change.
 */
#include "platform/services/Device.h"

#include "platform/services/InstanceOwner.h"

namespace platform {

Device& Device::currentDevice() {
    // The constructor is private and std::make_shared could not reach it; a lambda inside a member
    // function can call new.
    return *InstanceOwner::shared<Device>([] { return std::shared_ptr<Device>(new Device()); });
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

}  // namespace platform
