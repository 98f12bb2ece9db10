/*
 * Orders file lists and reads or writes settings through the shared UserDefaults. A sort drops the
 * empty entries, prepares one key per record, sorts a list of indices by those keys and then
 * builds a new array from it, so the given array is never changed. Settings writes go through
 * saveValueForKey, which stores and synchronizes in one step. parseOptions stores the two remote
 * switch entries as text, and shouldShow later compares that stored text, so an answer lasts until
 * the next parseOptions call replaces it.
 */
#include "core/Utils.h"

#include "core/CFileObject.h"
#include "platform/services/Bundle.h"
#include "platform/services/Collation.h"
#include "platform/services/Device.h"
#include "platform/services/UserDefaults.h"
#include "platform/services/WorkerThread.h"

#include <algorithm>

using platform::UserDefaults;

std::vector<std::shared_ptr<CFileObject>> Utils::sortFileArray(const std::vector<std::shared_ptr<CFileObject>>& files) {
    return sortFileArrayByMethod(files, getSortMethod());
}

std::vector<std::shared_ptr<CFileObject>> Utils::sortFileArrayByMethod(
    const std::vector<std::shared_ptr<CFileObject>>& files, int64_t method) {
    // Each record's key is taken once and the keys sorted with the records'
    // places, so a listing of a million entries sorts in about a second: the
    // records themselves are scattered in memory and a name comparison by the
    // collator costs far more than one of two prepared keys.
    std::vector<const CFileObject*> present;
    std::vector<size_t> placeOf;  // where each present record is in `files`
    present.reserve(files.size());
    placeOf.reserve(files.size());
    for (size_t i = 0; i < files.size(); ++i) {
        if (!files[i]) continue;
        present.push_back(files[i].get());
        placeOf.push_back(i);
    }
    // Run on a worker, the sort stops part way when the worker is cancelled
    // (the application ends): every few thousand comparisons it looks.
    size_t compared = 0;
    auto checkCancelled = [&compared] {
        // The mask is 2^14 - 1, so the worker is asked once in 16384 comparisons. Stopping in
        // mid-sort leaves only the local index list half ordered.
        if ((++compared & 16383) == 0 && platform::WorkerThread::currentIsCancelled()) {
            platform::WorkerThread::exitCurrent();
        }
    };
    std::vector<size_t> order(present.size());
    for (size_t i = 0; i < order.size(); ++i) order[i] = i;
    if (method == kSortByDate || method == kSortBySize) {
        // Newest or largest first; an absent date is the oldest.
        std::vector<std::pair<bool, double>> keys;
        keys.reserve(present.size());
        for (const auto* file : present) {
            if (method == kSortBySize) {
                // A missing size counts as 0 and so ties with an empty file; the flag is the same
                // for all and decides nothing here.
                keys.emplace_back(true, static_cast<double>(file->fileSize().value_or(0)));
            } else {
                const auto& date = file->modifyTime();
                // Pairs compare the flag first, so a record without a date (false, 0.0) stays
                // below one dated before 1970, such as (true, -5.0).
                keys.emplace_back(date.has_value(), date ? date->timeIntervalSince1970() : 0.0);
            }
        }
        // The operands are swapped to sort downwards; negating an upward comparison instead would
        // call equal keys unordered and break the sort's contract.
        std::stable_sort(order.begin(), order.end(), [&keys, &checkCancelled](size_t a, size_t b) {
            checkCancelled();
            return keys[b] < keys[a];
        });
    } else {
        std::vector<std::string_view> names;
        names.reserve(present.size());
        for (const auto* file : present) {
            const auto& name = file->stringFileName();
            names.emplace_back(name ? std::string_view(*name) : std::string_view());
        }
        const auto keys = platform::Collation::localizedCaseInsensitiveSortKeys(names);
        std::stable_sort(order.begin(), order.end(), [&keys, &checkCancelled](size_t a, size_t b) {
            checkCancelled();
            return keys[a] < keys[b];
        });
    }
    std::vector<std::shared_ptr<CFileObject>> sorted;
    sorted.reserve(order.size());
    // The indices count present records, not entries of `files`: with {A, null, B}, placeOf is {0,
    // 2}, and an order of {1, 0} gives B, A. The result is shorter than the input by the number of
    // null entries.
    for (const size_t index : order) sorted.push_back(files[placeOf[index]]);
    return sorted;
}

int64_t Utils::getSortMethod() { return UserDefaults::standard().integerForKey(kSortMethodKey); }

platform::Size Utils::getDefaultPhotoSize() {
    auto value = UserDefaults::standard().objectForKey(kPhotoSizeKey);
    // A value without an integer reading ends in the 2048 default, as an absent one does.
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
        // Only a wholly absent key gets the "NO"; a stored value that has no text form is left in
        // place and reads as off.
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
    // Numbers become text because shouldShow compares text: an integer 0 is stored as "0" and
    // matches there.
    if (auto number = it->second.integerValue(); number && it->second.isInteger()) {
        return platform::PlistValue(std::to_string(*number));
    }
    return std::nullopt;
}
}  // namespace

void Utils::parseOptions(const std::optional<platform::PlistValue::Dictionary>& options) {
    // An empty result removes the old entry, so a switch left out of new options does not linger.
    saveValueForKey(switchText(options, kRemoteSwitchKey), kRemoteSwitchKey);
    saveValueForKey(switchText(options, kRemoteSwitchVersionKey), kRemoteSwitchVersionKey);
}

bool Utils::shouldShow() {
    auto text = [](const char* key) -> std::optional<std::string> {
        auto value = getValue(key);
        return value ? value->stringValue() : std::nullopt;
    };
    // An absent entry differs from "0", so with neither entry stored the answer is true.
    if (text(kRemoteSwitchKey) == std::optional<std::string>("0")) return false;
    auto version = text(kRemoteSwitchVersionKey);
    return !(version && *version == platform::Bundle::mainBundle().shortVersionString());
}
