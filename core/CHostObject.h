#pragma once
#include "core/ChangeStamp.h"
#include "platform/services/Archivable.h"

#include <atomic>
#include <concepts>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <utility>
#include <vector>

namespace platform {
class KeyedUnarchiver;
}

// Answers of CHostObject::loadIPAddress, given on the thread that asked.
class CHostResolvHostDelegate {
public:
    virtual ~CHostResolvHostDelegate() = default;
    // The dotted IPv4 address of the host.
    virtual void didRecvHostIPAddress(const std::string& address) { (void)address; }
    virtual void didResolvHostFailed() {}
};

// The base of every saved-server record. A record is one keyed archive in
// Documents/.hostConf named by its GUID; the secrets a subclass names
// (passwords, pass phrases) never go into an archive but into the keychain
// value store under the GUID and the secret's archive key.
//
// The fields of a record are guarded by one lock per record, because a
// worker thread may change and save a record while the main thread reads it.
// Accessors take the lock for one field; lockFields() holds it across several.
class CHostObject : public platform::Archivable {
public:
    static constexpr int64_t kHostTypeNone = 0;
    static constexpr int64_t kHostTypeWebsite = 1;
    static constexpr int64_t kHostTypeFTP = 2;
    static constexpr int64_t kHostTypeFTPS = 3;
    static constexpr int64_t kHostTypeSFTP = 4;
    static constexpr int64_t kHostTypeSMB = 5;

    // Bits of hostFlag, set by the server list.
    static constexpr uint64_t kHostFlagChosenLast = 0x40000000;
    static constexpr uint64_t kHostFlagMarkedForDeletion = 0x80000000;

    // Name of the saved-server folder under Documents.
    static constexpr const char* kHostConfFolderName = ".hostConf";

    CHostObject() = default;
    ~CHostObject() override = default;
    CHostObject(const CHostObject&) = delete;
    CHostObject& operator=(const CHostObject&) = delete;

    // Keyed archive: "kHostName", "kHostType", "kHostFlag", "kHostGUUID";
    // subclasses write and read these first, then their own keys.
    static constexpr const char* kArchiveClassName = "CHostObject";
    std::string archiveClassName() const override { return kArchiveClassName; }
    void encodeWithCoder(platform::KeyedArchiver& coder) const override;
    void initWithCoder(const platform::KeyedUnarchiver& coder) override;

    std::optional<std::string> hostGUUID() const;
    void setHostGUUID(std::optional<std::string> v);
    std::optional<std::string> hostName() const;
    void setHostName(std::optional<std::string> v);
    int64_t hostType() const;
    void setHostType(int64_t v);
    uint64_t hostFlag() const;
    void setHostFlag(uint64_t v);
    std::weak_ptr<CHostResolvHostDelegate> delegate() const;
    void setDelegate(std::weak_ptr<CHostResolvHostDelegate> v);

    void addHostFlag(uint64_t mask);
    void removeHostFlag(uint64_t mask);
    // True when any bit of the mask is set.
    bool checkHostFlag(uint64_t mask) const;

    // Equal kinds, flags, GUIDs and names (two absent texts are equal).
    virtual bool isEqualTo(const CHostObject& other) const;

    // Gives the record a GUID when it has none, keeps its secrets in the
    // keychain (an empty secret removes its entry) and writes its file,
    // replacing an older one. Refused (false, nothing touched) when the GUID
    // does not have the shape of a GUID; false also when a secret could not
    // be stored, so a file is never written that would lose one.
    virtual bool coverSaveToFile();
    // Removes the record's file and its keychain entries. True at once for a
    // record without GUID; false when there was no file or the GUID does not
    // have the shape of a GUID.
    bool deleteSavedFile();
    // Gives the record a GUID when it has none and stores its secrets in the
    // keychain without writing its file, so that a copy of the record kept
    // elsewhere (inside a task file) finds them again.
    bool storeSecureFields();

    // Looks the name up to its first IPv4 address on the calling thread and
    // tells the delegate before returning. True when it was resolved.
    bool loadIPAddress(const std::optional<std::string>& name);

    // The stamp of the record's latest change of a field (ChangeStamp): a
    // task that holds the record writes its file again when it grew.
    uint64_t lastChangeStamp() const { return lastChange_.load(); }
    // Whether the record was read from an archive that held a secret in
    // itself: an older form, which the next write replaces.
    bool secretReadFromArchive() const { return secretReadFromArchive_.load(); }

    // Holds the record's lock, to read or change several fields as one.
    std::unique_lock<std::recursive_mutex> lockFields() const { return std::unique_lock(fieldsMutex_); }

    // Documents/.hostConf of the current container.
    static std::string hostConfPath();
    // A UUID text (8-4-4-4-12 hexadecimal digits), optionally after "smb-" or
    // "website-". Only such GUIDs name files.
    static bool isValidHostGUUID(const std::string& guid);
    // Reads the record file of that name from .hostConf. Absent when the name
    // is no valid GUID, the file cannot be read, its class is not allowed
    // (a class is allowed when it or a parent is listed) or the record's GUID
    // differs from the file name.
    static std::shared_ptr<CHostObject> hostObjectWithSavedFile(
        const std::string& fileName, const std::set<std::string>& allowedClasses = {kArchiveClassName});

    // The keychain key of one secret of a record.
    static std::string secureKeyForField(const std::string& guid, const std::string& archiveKey);

    // The IPv4 look-up behind loadIPAddress: the dotted addresses of a name,
    // first answer first; absent when the name does not resolve. Through
    // CoreHooks::resolveIPv4 when one is installed (tests).
    static std::optional<std::vector<std::string>> resolveIPv4(const std::string& name);

protected:
    // (archive key, value) of every secret field of the class.
    virtual std::vector<std::pair<std::string, std::optional<std::string>>> secureFields() const { return {}; }
    // A secret while reading: the archive's value when an older file holds
    // one, else the keychain's under the record's GUID.
    std::optional<std::string> decodeSecureField(const platform::KeyedUnarchiver& coder,
                                                 const std::string& archiveKey) const;
    // Gives a GUID when there is none and puts the prefix in front unless the
    // GUID already begins with it.
    void ensureHostGUUIDWithPrefix(const std::string& prefix);

    // One field read or written under the record's lock. Setting the value
    // it already holds is no change: every task file holding the record
    // would otherwise be written again at the next save.
    template <class T>
    T lockedValue(const T& field) const {
        auto lock = lockFields();
        return field;
    }
    template <class T>
    void setLockedValue(T& field, T value) {
        auto lock = lockFields();
        if constexpr (std::equality_comparable<T>) {
            if (field == value) return;
        }
        field = std::move(value);
        noteChange();
    }
    // Stamps the record changed (after the change itself).
    void noteChange() { lastChange_.store(ChangeStamp::next()); }

    mutable std::recursive_mutex fieldsMutex_;

private:
    bool storeSecureFieldsLocked();

    std::optional<std::string> hostGUUID_;
    std::optional<std::string> hostName_;
    int64_t hostType_ = kHostTypeNone;
    uint64_t hostFlag_ = 0;
    std::weak_ptr<CHostResolvHostDelegate> delegate_;
    std::atomic<uint64_t> lastChange_{ChangeStamp::next()};
    mutable std::atomic<bool> secretReadFromArchive_{false};
};
