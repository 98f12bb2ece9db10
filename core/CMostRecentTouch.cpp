/*
 * Keeps records of opened browser screens in a list that lookups scan from the front, by type or
 * by type and host. Both add methods end in one append. The record they return is the one the list
 * holds, so later changes to it show in lookups.
 */
#include "core/CMostRecentTouch.h"

#include "core/CHostObject.h"
#include "platform/services/InstanceOwner.h"

CMostRecentTouch& CMostRecentTouch::sharedRecent() {
    // Its constructor is private: only this accessor makes one.
    return *platform::InstanceOwner::shared<CMostRecentTouch>(
        [] { return std::shared_ptr<CMostRecentTouch>(new CMostRecentTouch()); });
}

std::shared_ptr<CMostRecentRecord> CMostRecentTouch::matchedType(uint64_t type) const {
    for (const auto& record : mostRecentArr_)
        if (record->type() == type) return record;
    return nullptr;
}

std::shared_ptr<CMostRecentRecord> CMostRecentTouch::matchedTypeHostObj(uint64_t type,
                                                                        const std::shared_ptr<CHostObject>& host) const {
    // Without a host, type 103 matches the first 103 record whatever its server, even one with no
    // screen set.
    if (!host) return matchedType(type);
    for (const auto& record : mostRecentArr_) {
        if (record->type() != type || !record->viewController() || !record->host()) continue;
        if (record->host()->isEqualTo(*host)) return record;
    }
    return nullptr;
}

std::shared_ptr<CMostRecentRecord> CMostRecentTouch::addRecordTypeViewController(
    uint64_t type, std::shared_ptr<platform::UIViewController> viewController) {
    return addRecordTypeHostObjViewController(type, nullptr, std::move(viewController));
}

std::shared_ptr<CMostRecentRecord> CMostRecentTouch::addRecordTypeHostObjViewController(
    uint64_t type, std::shared_ptr<CHostObject> host, std::shared_ptr<platform::UIViewController> viewController) {
    auto record = std::make_shared<CMostRecentRecord>();
    record->setType(type);
    record->setHost(std::move(host));
    record->setViewController(std::move(viewController));
    // No duplicate check: unless the list was emptied first, an older record of the same type and
    // host can still be found before this one.
    mostRecentArr_.push_back(record);
    return record;
}
