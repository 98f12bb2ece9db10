/*
 * Flattens a graph of objects into one table, objects_, where entries refer to each other by index
 * (uid), and writes it as a binary property list. uidForArchivable() reserves a dictionary for an
 * object, pushes its uid on stack_ and calls the object's encodeWithCoder(), whose encode calls
 * fill the dictionary on top of the stack and may recurse. Problems do not stop the walk: they set
 * failed_, which nothing here clears, and finish() then answers nullopt. An archiver is good for
 * one archive, because finish() moves the table out.
 */
#include "platform/services/KeyedArchiver.h"
#include "platform/services/ContainerRoot.h"

#include "platform/services/ArchiveClassRegistry.h"
#include "platform/services/FileManager.h"
#include "platform/services/PropertyList.h"

namespace platform {

// Slot 0 is the null marker, so uid 0 stands for "no value" and the first real entry gets uid 1.
KeyedArchiver::KeyedArchiver() { objects_.push_back(PlistValue("$null")); }

// Adding an entry can relocate the table, so callers look a dictionary up again by uid afterwards
// and do not keep a pointer across this call.
uint64_t KeyedArchiver::appendObject(PlistValue value) {
    objects_.push_back(std::move(value));
    return objects_.size() - 1;
}

// Answers the dictionary of the object being encoded now. Outside any encodeWithCoder() there is
// none, and the archive is marked as failed.
PlistValue::Dictionary* KeyedArchiver::current() {
    if (stack_.empty()) {
        failed_ = true;
        return nullptr;
    }
    return objects_[stack_.back()].dictionaryPtr();
}

// Equal strings share one entry, dictionary keys included: encoding "a" twice gives the same uid
// both times.
uint64_t KeyedArchiver::uidForString(const std::string& text) {
    auto it = strings_.find(text);
    if (it != strings_.end()) return it->second;
    uint64_t uid = appendObject(PlistValue(text));
    strings_.emplace(text, uid);
    return uid;
}

// Cached by name alone, so the chain passed with the first use of a name is the one recorded.
uint64_t KeyedArchiver::uidForClass(const std::string& name, const std::vector<std::string>& chain) {
    auto it = classes_.find(name);
    if (it != classes_.end()) return it->second;
    PlistValue::Array names(chain.begin(), chain.end());
    PlistValue::Dictionary record{{"$classname", PlistValue(name)}, {"$classes", PlistValue(std::move(names))}};
    uint64_t uid = appendObject(PlistValue(std::move(record)));
    classes_.emplace(name, uid);
    return uid;
}

// Objects are recognised by address, so one reached by two paths is written once and referenced
// twice. The address must stay valid for the whole archive, or a new object at the same place
// would be mistaken for the old one.
uint64_t KeyedArchiver::uidForArchivable(const Archivable& object) {
    auto seen = written_.find(&object);
    if (seen != written_.end()) {
        if (inProgress_.count(&object)) failed_ = true;  // the object contains itself
        return seen->second;
    }
    // stack_ holds one uid for each object still being encoded, so its size is the nesting depth.
    // The 0 returned is harmless filler, as failed_ already rules out a result.
    if (stack_.size() >= static_cast<size_t>(kMaxObjectDepth)) {
        failed_ = true;
        return 0;
    }
    // The slot is taken and recorded before the fields are encoded, so a cycle finds the record
    // instead of recursing without end. It also puts a parent before its children: a root gets uid
    // 1 and its first string uid 2.
    uint64_t uid = appendObject(PlistValue(PlistValue::Dictionary{}));
    written_.emplace(&object, uid);
    inProgress_.insert(&object);
    stack_.push_back(uid);
    object.encodeWithCoder(*this);
    stack_.pop_back();
    inProgress_.erase(&object);
    std::string name = object.archiveClassName();
    // Done after the object's own fields and with a fresh lookup by uid, since encoding them has
    // usually grown the table.
    uint64_t classUid = uidForClass(name, ArchiveClassRegistry::classChain(name));
    (*objects_[uid].dictionaryPtr())["$class"] = PlistValue(PlistUid{classUid});
    return uid;
}

uint64_t KeyedArchiver::uidForObjectArray(const std::vector<std::shared_ptr<Archivable>>& objects) {
    uint64_t uid = appendObject(PlistValue(PlistValue::Dictionary{}));
    PlistValue::Array refs;
    refs.reserve(objects.size());
    for (const auto& object : objects) {
        // Skipped entries close up: an input of a, null, b is written as two references.
        if (!object) continue;  // an array holds no nil
        // Holds a reference until the archiver goes, which keeps the addresses in written_ unique.
        keepAlive_.push_back(object);
        refs.push_back(PlistValue(PlistUid{uidForArchivable(*object)}));
    }
    // The references were gathered in a local array because encoding the elements adds entries;
    // only now is the array's own dictionary filled in. An empty input still gets a record, so its
    // uid is never 0.
    uint64_t classUid = uidForClass("NSArray", {"NSArray", "NSObject"});
    auto& dict = *objects_[uid].dictionaryPtr();
    dict["NS.objects"] = PlistValue(std::move(refs));
    dict["$class"] = PlistValue(PlistUid{classUid});
    return uid;
}

// Writes a plain property-list value and everything nested in it as table entries. depth is 0 for
// the outermost value and grows by one per array or dictionary, which bounds the recursion.
uint64_t KeyedArchiver::uidForValue(const PlistValue& value, int depth) {
    if (depth > PropertyList::kMaxDepth) {
        failed_ = true;
        return 0;
    }
    switch (value.type()) {
    case PlistValue::Type::String: return uidForString(*value.stringPtr());
    case PlistValue::Type::Integer:
    case PlistValue::Type::Boolean:
    case PlistValue::Type::Real:
    // Unlike strings, these get a new entry each time, even when the values are equal.
    case PlistValue::Type::Data: return appendObject(value);
    case PlistValue::Type::Date: {
        uint64_t classUid = uidForClass("NSDate", {"NSDate", "NSObject"});
        // A date has no direct form in the table: it becomes a small object holding its time as a
        // number.
        PlistValue::Dictionary dict{{"NS.time", PlistValue(value.dateValue()->timeIntervalSinceReferenceDate())},
                                    {"$class", PlistValue(PlistUid{classUid})}};
        return appendObject(PlistValue(std::move(dict)));
    }
    case PlistValue::Type::Array: {
        uint64_t uid = appendObject(PlistValue(PlistValue::Dictionary{}));
        PlistValue::Array refs;
        for (const auto& item : *value.arrayPtr()) refs.push_back(PlistValue(PlistUid{uidForValue(item, depth + 1)}));
        uint64_t classUid = uidForClass("NSArray", {"NSArray", "NSObject"});
        auto& dict = *objects_[uid].dictionaryPtr();
        dict["NS.objects"] = PlistValue(std::move(refs));
        dict["$class"] = PlistValue(PlistUid{classUid});
        return uid;
    }
    case PlistValue::Type::Dictionary: {
        uint64_t uid = appendObject(PlistValue(PlistValue::Dictionary{}));
        // Two parallel arrays: the key at position i belongs to the value at position i, so both
        // must grow together in this loop.
        PlistValue::Array keys, values;
        for (const auto& [key, item] : *value.dictionaryPtr()) {
            keys.push_back(PlistValue(PlistUid{uidForString(key)}));
            values.push_back(PlistValue(PlistUid{uidForValue(item, depth + 1)}));
        }
        uint64_t classUid = uidForClass("NSDictionary", {"NSDictionary", "NSObject"});
        auto& dict = *objects_[uid].dictionaryPtr();
        dict["NS.keys"] = PlistValue(std::move(keys));
        dict["NS.objects"] = PlistValue(std::move(values));
        dict["$class"] = PlistValue(PlistUid{classUid});
        return uid;
    }
    case PlistValue::Type::Uid: break;  // references are the archive's own business
    }
    // Reached for a reference passed in as a value: its number would point into some other table.
    failed_ = true;
    return 0;
}

// Numbers and booleans passed straight to an encode call are stored inside the object's
// dictionary, with no table entry. The same number passed through encodeValue() gets an entry and
// a reference.
void KeyedArchiver::encodeInt64(const std::string& key, int64_t value) {
    if (auto* dict = current()) (*dict)[key] = PlistValue(value);
}

void KeyedArchiver::encodeInt32(const std::string& key, int32_t value) {
    // Widened, so a 32-bit value is stored just as encodeInt64() would store it.
    if (auto* dict = current()) (*dict)[key] = PlistValue(static_cast<int64_t>(value));
}

void KeyedArchiver::encodeBool(const std::string& key, bool value) {
    if (auto* dict = current()) (*dict)[key] = PlistValue(value);
}

void KeyedArchiver::encodeDouble(const std::string& key, double value) {
    if (auto* dict = current()) (*dict)[key] = PlistValue(value);
}

void KeyedArchiver::encodeString(const std::string& key, const std::optional<std::string>& value) {
    // Checked before any entry is added; current() is asked again below because adding the string
    // may have moved the dictionary. The other reference-writing calls follow the same pattern.
    if (!current()) return;
    // An absent value is still written under its key, as a reference to slot 0.
    uint64_t uid = value ? uidForString(*value) : 0;
    (*current())[key] = PlistValue(PlistUid{uid});
}

void KeyedArchiver::encodeData(const std::string& key, const std::optional<std::vector<uint8_t>>& value) {
    if (!current()) return;
    uint64_t uid = value ? appendObject(PlistValue(*value)) : 0;
    (*current())[key] = PlistValue(PlistUid{uid});
}

void KeyedArchiver::encodeDate(const std::string& key, const std::optional<Date>& value) {
    encodeValue(key, value ? std::optional<PlistValue>(PlistValue(*value)) : std::nullopt);
}

void KeyedArchiver::encodeObject(const std::string& key, const std::shared_ptr<const Archivable>& object) {
    if (!current()) return;
    uint64_t uid = 0;
    if (object) {
        keepAlive_.push_back(object);
        // By the time this returns, the nested object has been popped from stack_, so current()
        // below is the parent's dictionary again.
        uid = uidForArchivable(*object);
    }
    (*current())[key] = PlistValue(PlistUid{uid});
}

void KeyedArchiver::encodeObjectArray(const std::string& key, const std::vector<std::shared_ptr<Archivable>>& objects) {
    if (!current()) return;
    uint64_t uid = uidForObjectArray(objects);
    (*current())[key] = PlistValue(PlistUid{uid});
}

void KeyedArchiver::encodeValue(const std::string& key, const std::optional<PlistValue>& value) {
    if (!current()) return;
    uint64_t uid = value ? uidForValue(*value, 0) : 0;
    (*current())[key] = PlistValue(PlistUid{uid});
}

std::optional<std::vector<uint8_t>> KeyedArchiver::finish(uint64_t rootUid) {
    // A root uid of 0 would point at the null marker, so it is refused too.
    if (failed_ || rootUid == 0) return std::nullopt;
    PlistValue::Dictionary top{
        {"$archiver", PlistValue("NSKeyedArchiver")},
        {"$version", PlistValue(int64_t{100000})},
        {"$top", PlistValue(PlistValue::Dictionary{{"root", PlistValue(PlistUid{rootUid})}})},
    };
    // Moved in, not listed above: the entries of a braced list are copied,
    // and the object table is the whole archive.
    top.emplace("$objects", PlistValue(std::move(objects_)));
    // Leaves the moved-from table in a known state. The uids remembered in strings_, classes_ and
    // written_ no longer refer to anything, so this archiver must not encode more.
    objects_.clear();
    return PropertyList::toBinary(PlistValue(std::move(top)));
}

// The root is taken by reference and not kept alive here, so the caller must hold it until the
// call returns.
std::optional<std::vector<uint8_t>> KeyedArchiver::archivedDataWithRootObject(const Archivable& root) {
    KeyedArchiver archiver;
    uint64_t uid = archiver.uidForArchivable(root);
    return archiver.finish(uid);
}

std::optional<std::vector<uint8_t>> KeyedArchiver::archivedDataWithRootObjectArray(
    const std::vector<std::shared_ptr<Archivable>>& objects) {
    KeyedArchiver archiver;
    // The array itself is the root and gets uid 1, with its elements after it.
    uint64_t uid = archiver.uidForObjectArray(objects);
    return archiver.finish(uid);
}

bool KeyedArchiver::archiveRootObjectToFile(const Archivable& root, const std::string& path) {
    auto bytes = archivedDataWithRootObject(root);
    // The file is touched only once a complete archive exists, so a failed encoding leaves an
    // earlier file as it was.
    return bytes && ContainerRoot::writeAtomically(path, *bytes);
}

bool KeyedArchiver::archiveRootObjectArrayToFile(const std::vector<std::shared_ptr<Archivable>>& objects,
                                                 const std::string& path) {
    auto bytes = archivedDataWithRootObjectArray(objects);
    return bytes && ContainerRoot::writeAtomically(path, *bytes);
}

}  // namespace platform
