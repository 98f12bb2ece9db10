/*
 * Turns keyed-archive bytes back into objects and plain values. The bytes become a property list,
 * openArchive checks its frame and finds the root's UID, and objectAt or objectArrayAt follows
 * references from there through "$objects". Each object fills itself through a coder over its own
 * entry, and that coder's decode calls come back into the same functions, so reading recurses
 * along the references. One State serves the whole read: it carries the object table, the
 * allow-list, the objects already built, the limits and a failure flag that, once set, makes the
 * read answer nothing.
 */
#include "platform/services/KeyedUnarchiver.h"
#include "platform/services/ContainerRoot.h"

#include "platform/services/ArchiveClassRegistry.h"
#include "platform/services/FileManager.h"
#include "platform/services/PropertyList.h"

#include <limits>
#include <map>

namespace platform {

// What one read shares among its nested coders. It holds bare pointers to the object table and the
// allow-list, so the parsed property list and the caller's set must both outlive it.
struct KeyedUnarchiver::State {
    const PlistValue::Array* objects = nullptr;
    const std::set<std::string>* allowed = nullptr;
    // Objects already read in full, by UID, so that two references to one entry give the same
    // instance rather than two copies.
    std::map<uint64_t, std::shared_ptr<Archivable>> decoded;
    // UIDs whose initWithCoder is still running. Meeting one of them again means a cycle.
    std::set<uint64_t> inProgress;
    // Counts nested objects only. Nesting of plain values is counted by valueAt's own parameter.
    int depth = 0;
    // Entries that valueAt may still visit. It is spent over the whole read and not renewed for
    // each decode call.
    uint64_t valueBudget = PropertyList::kMaxExpandedNodes;
    // Never cleared once set. objectAt, objectArrayAt and valueAt then return at once, so a
    // damaged archive unwinds quickly.
    bool failed = false;
};

namespace {

using State = KeyedUnarchiver::State;

// Bounds-checked access to the object table. UID 0, the "$null" entry, gets no special treatment
// here, so callers test for it first. The pointer leads into the parsed property list and owns
// nothing.
const PlistValue* entryAt(State& s, uint64_t uid) {
    if (uid >= s.objects->size()) {
        s.failed = true;  // a reference outside the object table
        return nullptr;
    }
    return &(*s.objects)[uid];
}

// The class name of an object entry; nothing when the entry is no object.
std::optional<std::string> classNameOf(State& s, const PlistValue& entry) {
    // An entry without "$class", such as a bare text or number, is ordinary and leaves the read
    // intact. A "$class" that leads to no class name is damage and fails the whole read.
    const PlistValue* classRef = entry.valueForKey("$class");
    if (!classRef) return std::nullopt;
    auto uid = classRef->uidValue();
    if (!uid) {
        s.failed = true;
        return std::nullopt;
    }
    const PlistValue* record = entryAt(s, uid->value);
    const PlistValue* name = record ? record->valueForKey("$classname") : nullptr;
    if (!name || !name->isString()) {
        s.failed = true;
        return std::nullopt;
    }
    return name->stringValue();
}

bool isOneOf(const std::string& name, std::initializer_list<const char*> names) {
    for (const char* n : names)
        if (name == n) return true;
    return false;
}

bool isArrayClass(const std::string& name) { return isOneOf(name, {"NSArray", "NSMutableArray"}); }
bool isValueClass(const std::string& name) {
    return isOneOf(name, {"NSArray", "NSMutableArray", "NSDictionary", "NSMutableDictionary", "NSDate", "NSString",
                          "NSMutableString", "NSData", "NSMutableData", "NSNumber", "NSSet", "NSMutableSet", "NSNull"});
}

// The UIDs of an array object's "NS.objects"; null when it has none.
const PlistValue::Array* arrayRefs(const PlistValue& entry, const char* key = "NS.objects") {
    const PlistValue* refs = entry.valueForKey(key);
    return refs ? refs->arrayPtr() : nullptr;
}

// Builds the object at a UID, or returns the instance built earlier. Null without failure means
// "$null" or an entry that is no object of a class, while damage, a cycle or a refused class also
// sets the failure flag.
std::shared_ptr<Archivable> objectAt(State& s, uint64_t uid) {
    if (s.failed || uid == 0) return nullptr;
    const PlistValue* entry = entryAt(s, uid);
    if (!entry) return nullptr;
    auto memo = s.decoded.find(uid);
    if (memo != s.decoded.end()) return memo->second;
    if (s.inProgress.count(uid)) {
        s.failed = true;  // the object contains itself
        return nullptr;
    }
    auto name = classNameOf(s, *entry);
    if (!name || isValueClass(*name)) return nullptr;  // not an object of a class: absent
    // The allow-list is consulted before make, so a class outside it is never instantiated. The
    // depth test bounds the recursion through initWithCoder: with a limit of 1000, the 1000th
    // nested object sees depth 999 and is read, and the 1001st sees 1000 and fails.
    if (!ArchiveClassRegistry::isAllowed(*name, *s.allowed) || s.depth >= KeyedUnarchiver::kMaxObjectDepth) {
        s.failed = true;
        return nullptr;
    }
    auto object = ArchiveClassRegistry::make(*name);
    if (!object) {
        s.failed = true;
        return nullptr;
    }
    s.inProgress.insert(uid);
    ++s.depth;
    {
        // The coder only borrows the state and the entry's dictionary and ends with this block, so
        // an object must not keep a reference to it after initWithCoder.
        KeyedUnarchiver coder(s, *entry->dictionaryPtr());
        object->initWithCoder(coder);
    }
    --s.depth;
    s.inProgress.erase(uid);
    // initWithCoder reports no error itself, so a failure deeper down shows only in the flag.
    // Testing it before the emplace keeps half-read objects out of the memo.
    if (s.failed) return nullptr;
    s.decoded.emplace(uid, object);
    return object;
}

std::optional<std::vector<std::shared_ptr<Archivable>>> objectArrayAt(State& s, uint64_t uid) {
    if (s.failed || uid == 0) return std::nullopt;
    const PlistValue* entry = entryAt(s, uid);
    if (!entry) return std::nullopt;
    auto name = classNameOf(s, *entry);
    const PlistValue::Array* refs = arrayRefs(*entry);
    // An entry that is not an array answers nothing without failing the read, as long as its class
    // reference is sound.
    if (!name || !isArrayClass(*name) || !refs) return std::nullopt;
    std::vector<std::shared_ptr<Archivable>> out;
    out.reserve(refs->size());
    for (const auto& ref : *refs) {
        auto child = ref.uidValue();
        if (!child) {
            s.failed = true;
            return std::nullopt;
        }
        // "$null" elements are dropped, so the result can be shorter than the stored array:
        // references 5, 0, 7 give two objects.
        if (child->value == 0) continue;
        auto object = objectAt(s, child->value);
        if (!object) return std::nullopt;  // refused, or an element that is no object
        out.push_back(std::move(object));
    }
    return out;
}

// Copies the plain value at a UID, expanding arrays and dictionaries recursively. Nothing is
// memoized here, so a container referenced twice is expanded twice and charged twice.
std::optional<PlistValue> valueAt(State& s, uint64_t uid, int depth) {
    if (s.failed || uid == 0) return std::nullopt;
    // Depth alone would not be enough: arrays that each refer twice to the next one double the
    // work per level, so 30 levels would mean about a billion visits. The budget stops that, and
    // the depth limit stops a cycle before the stack grows too far.
    if (s.valueBudget == 0 || depth > PropertyList::kMaxDepth) {
        s.failed = true;  // a cycle, or shared references expanding without bound
        return std::nullopt;
    }
    --s.valueBudget;
    const PlistValue* entry = entryAt(s, uid);
    if (!entry) return std::nullopt;
    switch (entry->type()) {
    case PlistValue::Type::String:
    case PlistValue::Type::Integer:
    case PlistValue::Type::Boolean:
    case PlistValue::Type::Real:
    case PlistValue::Type::Data:
    case PlistValue::Type::Date: return *entry;
    case PlistValue::Type::Dictionary: break;
    default: return std::nullopt;
    }
    auto name = classNameOf(s, *entry);
    if (!name) return std::nullopt;
    auto childValue = [&](const PlistValue& ref) -> std::optional<PlistValue> {
        auto child = ref.uidValue();
        if (!child) return std::nullopt;
        return valueAt(s, child->value, depth + 1);
    };
    if (isArrayClass(*name)) {
        const PlistValue::Array* refs = arrayRefs(*entry);
        if (!refs) return std::nullopt;
        PlistValue::Array out;
        for (const auto& ref : *refs) {
            auto item = childValue(ref);
            // One unreadable element makes the whole array absent. This includes "$null", which
            // objectArrayAt would skip instead.
            if (!item) return std::nullopt;
            out.push_back(std::move(*item));
        }
        return PlistValue(std::move(out));
    }
    if (isOneOf(*name, {"NSDictionary", "NSMutableDictionary"})) {
        const PlistValue::Array* keys = arrayRefs(*entry, "NS.keys");
        const PlistValue::Array* refs = arrayRefs(*entry);
        // Keys and values are parallel lists paired by index: keys 3, 4 with objects 5, 6 pair
        // entry 3 with 5 and 4 with 6. Unequal lengths leave no valid pairing.
        if (!keys || !refs || keys->size() != refs->size()) return std::nullopt;
        PlistValue::Dictionary out;
        for (size_t i = 0; i < keys->size(); ++i) {
            auto key = childValue((*keys)[i]);
            auto item = childValue((*refs)[i]);
            if (!key || !key->isString() || !item) return std::nullopt;
            out.emplace(*key->stringPtr(), std::move(*item));
        }
        return PlistValue(std::move(out));
    }
    if (*name == "NSDate") {
        const PlistValue* time = entry->valueForKey("NS.time");
        auto seconds = time ? time->numberValue() : std::nullopt;
        if (!seconds) return std::nullopt;
        return PlistValue(Date::fromReferenceInterval(*seconds));
    }
    // Texts and data may be bare entries, handled by the switch above, or objects wrapping the
    // value under a key, unwrapped here and below.
    if (isOneOf(*name, {"NSString", "NSMutableString"})) {
        const PlistValue* text = entry->valueForKey("NS.string");
        if (!text || !text->isString()) return std::nullopt;
        return *text;
    }
    if (isOneOf(*name, {"NSData", "NSMutableData"})) {
        const PlistValue* data = entry->valueForKey("NS.data");
        if (!data || !data->isData()) return std::nullopt;
        return *data;
    }
    return std::nullopt;  // an object of a class, or a kind we do not read
}

// Checks the archive's frame and answers the root's UID.
std::optional<uint64_t> openArchive(const std::optional<PlistValue>& plist, State& s) {
    if (!plist || !plist->isDictionary()) return std::nullopt;
    const PlistValue* archiver = plist->valueForKey("$archiver");
    const PlistValue* objects = plist->valueForKey("$objects");
    const PlistValue* top = plist->valueForKey("$top");
    if (!archiver || archiver->stringValue() != std::optional<std::string>("NSKeyedArchiver")) return std::nullopt;
    if (!objects || !objects->isArray() || !top) return std::nullopt;
    const PlistValue* root = top->valueForKey("root");
    auto uid = root ? root->uidValue() : std::nullopt;
    // With four entries in "$objects", only roots 1 to 3 pass. UID 0 is "$null" and cannot be a
    // root.
    if (!uid || uid->value == 0 || uid->value >= objects->arrayPtr()->size()) return std::nullopt;
    s.objects = objects->arrayPtr();
    return uid->value;
}

}  // namespace

std::shared_ptr<Archivable> KeyedUnarchiver::unarchiveObjectWithData(const std::vector<uint8_t>& bytes,
                                                                   const std::set<std::string>& allowedClasses) {
    auto plist = PropertyList::fromData(bytes);
    // The state will point into plist, so plist has to stay alive in this scope until decoding is
    // done.
    State s;
    s.allowed = &allowedClasses;
    auto root = openArchive(plist, s);
    if (!root) return nullptr;
    auto object = objectAt(s, *root);
    return s.failed ? nullptr : object;
}

std::shared_ptr<Archivable> KeyedUnarchiver::unarchiveObjectWithFile(const std::string& path,
                                                                   const std::set<std::string>& allowedClasses) {
    auto bytes = ContainerRoot::readFile(path, PropertyList::kMaxInputBytes);
    // An unreadable file and a damaged archive both answer null, so the caller cannot tell them
    // apart.
    if (!bytes) return nullptr;
    return unarchiveObjectWithData(*bytes, allowedClasses);
}

std::optional<std::vector<std::shared_ptr<Archivable>>> KeyedUnarchiver::unarchiveObjectArrayWithData(
    const std::vector<uint8_t>& bytes, const std::set<std::string>& allowedClasses) {
    auto plist = PropertyList::fromData(bytes);
    State s;
    s.allowed = &allowedClasses;
    auto root = openArchive(plist, s);
    if (!root) return std::nullopt;
    auto objects = objectArrayAt(s, *root);
    if (s.failed) return std::nullopt;
    return objects;
}

std::optional<std::vector<std::shared_ptr<Archivable>>> KeyedUnarchiver::unarchiveObjectArrayWithFile(
    const std::string& path, const std::set<std::string>& allowedClasses) {
    auto bytes = ContainerRoot::readFile(path, PropertyList::kMaxInputBytes);
    if (!bytes) return std::nullopt;
    return unarchiveObjectArrayWithData(*bytes, allowedClasses);
}

const PlistValue* KeyedUnarchiver::rawValue(const std::string& key) const {
    auto it = object_.find(key);
    return it == object_.end() ? nullptr : &it->second;
}

// Lets the scalar decoders accept a number stored inline as well as one stored as its own entry
// and referenced by UID. An out-of-range UID also fails the whole read, even though this method is
// const, because the state is held by reference.
const PlistValue* KeyedUnarchiver::resolved(const std::string& key) const {
    const PlistValue* raw = rawValue(key);
    if (!raw) return nullptr;
    auto uid = raw->uidValue();
    if (!uid) return raw;  // an inline scalar
    if (uid->value == 0) return nullptr;
    return entryAt(state_, uid->value);
}

bool KeyedUnarchiver::containsValueForKey(const std::string& key) const { return rawValue(key) != nullptr; }

std::optional<int64_t> KeyedUnarchiver::decodeInt64(const std::string& key) const {
    const PlistValue* v = resolved(key);
    return v ? v->integerValue() : std::nullopt;
}

std::optional<int32_t> KeyedUnarchiver::decodeInt32(const std::string& key) const {
    auto v = decodeInt64(key);
    // Checked before the cast so that a large value is refused rather than wrapped: 2147483648
    // answers nothing, not -2147483648.
    if (!v || *v < std::numeric_limits<int32_t>::min() || *v > std::numeric_limits<int32_t>::max()) return std::nullopt;
    return static_cast<int32_t>(*v);
}

std::optional<bool> KeyedUnarchiver::decodeBool(const std::string& key) const {
    const PlistValue* v = resolved(key);
    return v ? v->boolValue() : std::nullopt;
}

std::optional<double> KeyedUnarchiver::decodeDouble(const std::string& key) const {
    const PlistValue* v = resolved(key);
    return v ? v->numberValue() : std::nullopt;
}

std::optional<PlistValue> KeyedUnarchiver::decodeValue(const std::string& key) const {
    const PlistValue* raw = rawValue(key);
    if (!raw) return std::nullopt;
    auto uid = raw->uidValue();
    if (!uid) {
        // Containers are expected behind a UID, where valueAt applies its limits. One stored
        // inline is treated as absent.
        if (raw->isDictionary() || raw->isArray()) return std::nullopt;
        return *raw;  // an inline scalar
    }
    return valueAt(state_, uid->value, 0);
}

std::optional<std::string> KeyedUnarchiver::decodeString(const std::string& key) const {
    auto v = decodeValue(key);
    return v ? v->stringValue() : std::nullopt;
}

std::optional<Date> KeyedUnarchiver::decodeDate(const std::string& key) const {
    auto v = decodeValue(key);
    return v ? v->dateValue() : std::nullopt;
}

std::optional<std::vector<uint8_t>> KeyedUnarchiver::decodeData(const std::string& key) const {
    auto v = decodeValue(key);
    return v ? v->dataValue() : std::nullopt;
}

std::shared_ptr<Archivable> KeyedUnarchiver::decodeObject(const std::string& key) const {
    const PlistValue* raw = rawValue(key);
    auto uid = raw ? raw->uidValue() : std::nullopt;
    if (!uid) return nullptr;
    // Uses the state of the running read, so the memo, cycle check and depth count span parent and
    // child objects.
    return objectAt(state_, uid->value);
}

std::optional<std::vector<std::shared_ptr<Archivable>>> KeyedUnarchiver::decodeObjectArray(const std::string& key) const {
    const PlistValue* raw = rawValue(key);
    auto uid = raw ? raw->uidValue() : std::nullopt;
    if (!uid) return std::nullopt;
    return objectArrayAt(state_, uid->value);
}

}  // namespace platform
