/*
 * Serves typed settings from an immutable in-memory dictionary that mirrors one property-list
 * file. Getters go through objectForKey to a snapshot, loaded when the path differs from the one
 * last read, and then convert the value they find. Setters funnel into update, which copies the
 * dictionary, changes the copy, writes the file and publishes the copy. writeMutex_ is taken
 * before mutex_, and mutex_ is never held during file access.
 */
#include "platform/services/OwnedFolder.h"
#include "platform/services/UserDefaults.h"

#include "platform/services/Container.h"
#include "platform/services/ContainerRoot.h"
#include "platform/services/FileManager.h"
#include "platform/services/InstanceOwner.h"
#include "platform/services/PropertyList.h"
#include "platform/services/TextUtils.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <mutex>

namespace platform {

// The shared_ptr is a temporary, so the reference is good only while the owner still holds the
// instance.
UserDefaults& UserDefaults::standard() { return *InstanceOwner::shared<UserDefaults>(); }

UserDefaults::UserDefaults(std::string fileName) : fileName_(std::move(fileName)) {}

std::string UserDefaults::filePath() const { return Container::preferencesPath() + "/" + fileName_; }

namespace {

// The settings in the file; a file that does not read as settings is kept as
// <file>.damaged, so the next write does not destroy what the user had.
std::shared_ptr<PlistValue::Dictionary> readValues(const std::string& path) {
    auto values = std::make_shared<PlistValue::Dictionary>();
    auto plist = PropertyList::readFile(path);
    // A missing file fails both tests and simply gives an empty dictionary; only an existing file
    // that yields no dictionary is moved aside.
    if (plist && plist->isDictionary()) {
        *values = std::move(*plist->dictionaryPtr());
    } else if (ContainerRoot::attributesOfItem(path)) {
        const std::string aside = path + ".damaged";
        std::fprintf(stderr, "warning: settings file %s is damaged; treated as empty and kept as %s\n",
                     TextUtils::shownText(path).c_str(), TextUtils::shownText(aside).c_str());
        // An earlier damaged copy is deleted to make room, so at most the latest one is kept.
        ContainerRoot::removeItem(aside);
        ContainerRoot::moveItem(path, aside);
    }
    return values;
}

}  // namespace

UserDefaults::Snapshot UserDefaults::current(const std::string& path) {
    {
        std::lock_guard lock(mutex_);
        if (path == loadedPath_ && values_) return values_;
    }
    // Read with no lock of ours held: the file is reached from the
    // container's root, whose owner takes its own lock, and a shared
    // instance being made under that lock may read settings.
    auto values = readValues(path);
    std::lock_guard lock(mutex_);
    // Checked again because another thread may have loaded this path, or a writer published newer
    // values, during the unlocked read. In that case the values read here are discarded in favour
    // of those already in place.
    if (path != loadedPath_ || !values_) {
        loadedPath_ = path;
        values_ = std::move(values);
    }
    return values_;
}

UserDefaults::Snapshot UserDefaults::snapshot() { return current(filePath()); }

std::optional<PlistValue> UserDefaults::objectForKey(const std::string& key) {
    // Holding the snapshot keeps the dictionary alive and unchanged while it is searched, even if
    // a writer replaces values_ meanwhile.
    Snapshot values = snapshot();
    auto it = values->find(key);
    if (it == values->end()) return std::nullopt;
    return it->second;
}

std::optional<std::string> UserDefaults::stringForKey(const std::string& key) {
    auto v = objectForKey(key);
    if (!v) return std::nullopt;
    if (v->isString()) return v->stringValue();
    // The platform answers numbers as their text.
    if (auto i = v->integerValue()) return std::to_string(*i);
    return std::nullopt;
}

bool UserDefaults::boolForKey(const std::string& key) {
    auto v = objectForKey(key);
    if (!v) return false;
    if (auto b = v->boolValue()) return *b;
    if (auto n = v->numberValue()) return *n != 0;
    if (auto s = v->stringPtr()) {
        if (*s == "YES" || *s == "yes" || *s == "true" || *s == "TRUE" || *s == "Y" || *s == "y") return true;
        // Other text counts by its leading integer: "2" is true, while "0.5" and "True" both parse
        // as 0 and are false.
        return std::strtoll(s->c_str(), nullptr, 10) != 0;
    }
    return false;
}

int64_t UserDefaults::integerForKey(const std::string& key) {
    auto v = objectForKey(key);
    if (!v) return 0;
    if (auto i = v->integerValue()) return *i;
    if (auto d = v->realValue()) {
        // Casting a real outside the int64_t range is undefined, so NaN, infinities and magnitudes
        // from 9.2e18 up give 0. Smaller ones truncate toward zero: -3.9 becomes -3.
        if (!std::isfinite(*d) || std::fabs(*d) >= 9.2e18) return 0;
        return static_cast<int64_t>(*d);
    }
    if (auto b = v->boolValue()) return *b ? 1 : 0;
    if (auto s = v->stringPtr()) return std::strtoll(s->c_str(), nullptr, 10);
    return 0;
}

double UserDefaults::doubleForKey(const std::string& key) {
    auto v = objectForKey(key);
    if (!v) return 0.0;
    if (auto n = v->numberValue()) return *n;
    if (auto b = v->boolValue()) return *b ? 1.0 : 0.0;
    // Text keeps its fraction here: "3.7" gives 3.7, where integerForKey stops at the point and
    // gives 3. Text with no leading number gives 0.
    if (auto s = v->stringPtr()) return std::strtod(s->c_str(), nullptr);
    return 0.0;
}

std::optional<std::vector<uint8_t>> UserDefaults::dataForKey(const std::string& key) {
    auto v = objectForKey(key);
    return v ? v->dataValue() : std::nullopt;
}

std::optional<Date> UserDefaults::dateForKey(const std::string& key) {
    auto v = objectForKey(key);
    return v ? v->dateValue() : std::nullopt;
}

std::optional<PlistValue::Array> UserDefaults::arrayForKey(const std::string& key) {
    auto v = objectForKey(key);
    return v ? v->arrayValue() : std::nullopt;
}

std::optional<PlistValue::Dictionary> UserDefaults::dictionaryForKey(const std::string& key) {
    auto v = objectForKey(key);
    return v ? v->dictionaryValue() : std::nullopt;
}

bool UserDefaults::update(const std::string& key, const std::optional<PlistValue>& value, bool change) {
    // Refuse what the file cannot hold, so memory and disk never disagree.
    if (change && value && (value->isUid() || !PropertyList::toBinary(*value))) return false;
    const std::string path = filePath();
    std::lock_guard writer(writeMutex_);
    // Copied because readers may still hold the published dictionary. Taking the copy under
    // writeMutex_ means two concurrent setters cannot each start from the same values and lose one
    // change.
    auto next = std::make_shared<PlistValue::Dictionary>(*current(path));
    if (change) {
        if (value) (*next)[key] = *value;
        else next->erase(key);
    }
    // The settings folder is the application's own: what stands in its place
    // is set aside before the file is written.
    OwnedFolder::named("Library/Preferences")->ready();
    bool written = PropertyList::writeFile(PlistValue(*next), path, PropertyList::Format::Binary);
    std::lock_guard lock(mutex_);
    // If the container changed during the write, a reader may have loaded another file's values;
    // these belong to the old path and must not replace them.
    if (loadedPath_ == path) values_ = std::move(next);
    return written;
}

bool UserDefaults::setObject(const std::string& key, const std::optional<PlistValue>& value) {
    return update(key, value, true);
}

bool UserDefaults::setString(const std::string& key, const std::string& value) { return setObject(key, PlistValue(value)); }
bool UserDefaults::setBool(const std::string& key, bool value) { return setObject(key, PlistValue(value)); }
bool UserDefaults::setInteger(const std::string& key, int64_t value) { return setObject(key, PlistValue(value)); }
bool UserDefaults::setDouble(const std::string& key, double value) { return setObject(key, PlistValue(value)); }
bool UserDefaults::removeObjectForKey(const std::string& key) { return setObject(key, std::nullopt); }

// With change false the key and value are ignored, and the current values are written out as they
// are.
bool UserDefaults::synchronize() { return update(std::string(), std::nullopt, false); }

}  // namespace platform
