#pragma once
#include <cstdint>
#include <memory>
#include <vector>

class CHostObject;
namespace platform {
class UIViewController;
}

// The browser screen opened last for a service or server.
class CMostRecentRecord {
public:
    // Kinds of browser.
    static constexpr uint64_t kTypeFTP = 101;
    static constexpr uint64_t kTypeFTPS = 102;
    static constexpr uint64_t kTypeSFTP = 103;
    static constexpr uint64_t kTypeBox = 104;
    static constexpr uint64_t kTypeSMB = 105;
    static constexpr uint64_t kTypeDropbox = 107;
    static constexpr uint64_t kTypeOneDrive = 108;
    static constexpr uint64_t kTypeGoogleDrive = 109;

    uint64_t type() const { return type_; }
    void setType(uint64_t v) { type_ = v; }
    // The server whose browser it is; empty for the cloud services.
    const std::shared_ptr<CHostObject>& host() const { return host_; }
    void setHost(std::shared_ptr<CHostObject> v) { host_ = std::move(v); }
    const std::shared_ptr<platform::UIViewController>& viewController() const { return viewController_; }
    void setViewController(std::shared_ptr<platform::UIViewController> v) { viewController_ = std::move(v); }

private:
    uint64_t type_ = 0;
    std::shared_ptr<CHostObject> host_;
    std::shared_ptr<platform::UIViewController> viewController_;
};

// Remembers the browser opened last, so that opening the same server or
// service again returns to it. Openers look for a match, and on none empty
// the list before recording the new browser, so it holds at most one record.
// Main thread only.
class CMostRecentTouch {
public:
    static CMostRecentTouch& sharedRecent();

    // The first record of that kind; the host is not compared.
    std::shared_ptr<CMostRecentRecord> matchedType(uint64_t type) const;
    // With a host: the first record of that kind whose host equals it
    // (CHostObject::isEqualTo) and whose screen is set. Without: matchedType.
    std::shared_ptr<CMostRecentRecord> matchedTypeHostObj(uint64_t type, const std::shared_ptr<CHostObject>& host) const;
    std::shared_ptr<CMostRecentRecord> addRecordTypeViewController(
        uint64_t type, std::shared_ptr<platform::UIViewController> viewController);
    std::shared_ptr<CMostRecentRecord> addRecordTypeHostObjViewController(
        uint64_t type, std::shared_ptr<CHostObject> host, std::shared_ptr<platform::UIViewController> viewController);
    void cleanupMostRecent() { mostRecentArr_.clear(); }

    const std::vector<std::shared_ptr<CMostRecentRecord>>& mostRecentArr() const { return mostRecentArr_; }
    void setMostRecentArr(std::vector<std::shared_ptr<CMostRecentRecord>> v) { mostRecentArr_ = std::move(v); }

private:
    CMostRecentTouch() = default;
    std::vector<std::shared_ptr<CMostRecentRecord>> mostRecentArr_;
};
