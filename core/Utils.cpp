#include "core/Utils.h"

#include "core/CFileObject.h"
#include "platform/services/Bundle.h"
#include "platform/services/Collation.h"
#include "platform/services/Device.h"
#include "platform/services/UserDefaults.h"

#include <algorithm>

using platform::UserDefaults;

std::vector<std::shared_ptr<CFileObject>> Utils::sortFileArray(const std::vector<std::shared_ptr<CFileObject>>& files) {
    return sortFileArrayByMethod(files, getSortMethod());
}

std::vector<std::shared_ptr<CFileObject>> Utils::sortFileArrayByMethod(
    const std::vector<std::shared_ptr<CFileObject>>& files, int64_t method) {
    std::vector<std::shared_ptr<CFileObject>> sorted;
    sorted.reserve(files.size());
    for (const auto& file : files)
        if (file) sorted.push_back(file);
    if (method == kSortByDate) {
        std::stable_sort(sorted.begin(), sorted.end(), [](const auto& a, const auto& b) {
            return b->modifyTime() < a->modifyTime();  // an absent date is the oldest
        });
    } else if (method == kSortBySize) {
        std::stable_sort(sorted.begin(), sorted.end(), [](const auto& a, const auto& b) {
            return b->fileSize().value_or(0) < a->fileSize().value_or(0);
        });
    } else {
        std::stable_sort(sorted.begin(), sorted.end(), [](const auto& a, const auto& b) {
            return platform::Collation::localizedCaseInsensitiveCompare(a->stringFileName().value_or(""),
                                                                        b->stringFileName().value_or("")) < 0;
        });
    }
    return sorted;
}

int64_t Utils::getSortMethod() { return UserDefaults::standard().integerForKey(kSortMethodKey); }

platform::Size Utils::getDefaultPhotoSize() {
    auto value = UserDefaults::standard().objectForKey(kPhotoSizeKey);
    auto size = value ? value->integerValue() : std::nullopt;
    if (size && *size == 0) return kFullPhotoSize;
    if (size && *size == 2) return {1024.0, 1024.0};
    return {2048.0, 2048.0};
}

std::optional<platform::PlistValue> Utils::getValue(const std::string& key) {
    return UserDefaults::standard().objectForKey(key);
}

void Utils::saveValueForKey(const std::optional<platform::PlistValue>& value, const std::string& key) {
    UserDefaults::standard().setObject(key, value);
    UserDefaults::standard().synchronize();
}

bool Utils::switchValueForKey(const std::string& key) {
    auto value = UserDefaults::standard().stringForKey(key);
    if (!value) {
        if (!UserDefaults::standard().objectForKey(key)) saveValueForKey(platform::PlistValue("NO"), key);
        return false;
    }
    return *value == "YES";
}

void Utils::setSwitchValueForKey(bool on, const std::string& key) {
    saveValueForKey(platform::PlistValue(on ? "YES" : "NO"), key);
}

int Utils::deviceAuthType() {
    return static_cast<int>(platform::Device::currentDevice().biometryType());
}

namespace {
std::optional<platform::PlistValue> switchText(const std::optional<platform::PlistValue::Dictionary>& options,
                                               const char* key) {
    if (!options) return std::nullopt;
    auto it = options->find(key);
    if (it == options->end()) return std::nullopt;
    if (it->second.isString()) return it->second;
    if (auto number = it->second.integerValue(); number && it->second.isInteger()) {
        return platform::PlistValue(std::to_string(*number));
    }
    return std::nullopt;
}
}  // namespace

void Utils::parseOptions(const std::optional<platform::PlistValue::Dictionary>& options) {
    saveValueForKey(switchText(options, kRemoteSwitchKey), kRemoteSwitchKey);
    saveValueForKey(switchText(options, kRemoteSwitchVersionKey), kRemoteSwitchVersionKey);
}

bool Utils::shouldShow() {
    auto text = [](const char* key) -> std::optional<std::string> {
        auto value = getValue(key);
        return value ? value->stringValue() : std::nullopt;
    };
    if (text(kRemoteSwitchKey) == std::optional<std::string>("0")) return false;
    auto version = text(kRemoteSwitchVersionKey);
    return !(version && *version == platform::Bundle::mainBundle().shortVersionString());
}
