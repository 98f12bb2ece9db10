/*
 * Checks how an already open browser screen is found again by its type and, for servers, by its
 * host. The `open` helper follows the order openers use: look for a match, and only when there is
 * none clear the shared list, make a screen and record it. The second test adds records directly,
 * so that several can stand side by side.
 */
#include "core/CMostRecentTouch.h"

#include "core/CHostObject.h"
#include "platform/ui/UIViewController.h"
#include "support/TestContainer.h"

#include <gtest/gtest.h>

namespace {

using Recent = CMostRecentRecord;

class CMostRecentTouchTest : public quilltest::TestContainer {
protected:
    void SetUp() override {
        TestContainer::SetUp();
        // The list belongs to one shared object that outlives each test, so records left by
        // another test could match here.
        recent().cleanupMostRecent();
    }
    void TearDown() override {
        recent().cleanupMostRecent();
        TestContainer::TearDown();
    }
    static CMostRecentTouch& recent() { return CMostRecentTouch::sharedRecent(); }
    // Makes a new object on each call, so a match between two calls must come from equal fields,
    // not from the same pointer.
    static std::shared_ptr<CHostObject> host(const std::string& name) {
        auto h = std::make_shared<CHostObject>();
        h->setHostType(CHostObject::kHostTypeFTP);
        h->setHostName(name);
        return h;
    }
    // What every opener does: reuse a match, or forget the last browser and remember a new one.
    static std::shared_ptr<platform::UIViewController> open(uint64_t type, const std::shared_ptr<CHostObject>& h) {
        auto match = h ? recent().matchedTypeHostObj(type, h) : recent().matchedType(type);
        if (match) return match->viewController();
        recent().cleanupMostRecent();
        auto screen = std::make_shared<platform::UIViewController>();
        if (h) {
            recent().addRecordTypeHostObjViewController(type, h, screen);
        } else {
            recent().addRecordTypeViewController(type, screen);
        }
        return screen;
    }
};

TEST_F(CMostRecentTouchTest, OnlyTheBrowserOpenedLastIsReused) {
    auto first = open(Recent::kTypeFTP, host("one"));
    EXPECT_EQ(open(Recent::kTypeFTP, host("one")), first);
    auto other = open(Recent::kTypeFTP, host("two"));
    EXPECT_NE(other, first);
    // Opening "two" cleared the record of "one", so a new screen is made. `first` is still held,
    // so the new one cannot reuse its address.
    EXPECT_NE(open(Recent::kTypeFTP, host("one")), first);
    auto dropbox = open(Recent::kTypeDropbox, nullptr);
    EXPECT_EQ(open(Recent::kTypeDropbox, nullptr), dropbox);
    EXPECT_EQ(recent().mostRecentArr().size(), 1u);
}

TEST_F(CMostRecentTouchTest, HostMatchNeedsAScreenAndTheSameKind) {
    recent().addRecordTypeHostObjViewController(Recent::kTypeSFTP, host("a"), nullptr);
    EXPECT_FALSE(recent().matchedTypeHostObj(Recent::kTypeSFTP, host("a")));
    EXPECT_TRUE(recent().matchedTypeHostObj(Recent::kTypeSFTP, nullptr));  // as matchedType
    recent().addRecordTypeHostObjViewController(Recent::kTypeSFTP, host("a"), std::make_shared<platform::UIViewController>());
    // Records are kept in the order added. The one at index 0 has the same type and an equal host
    // but no screen, so the search must pass over it to index 1.
    EXPECT_EQ(recent().matchedTypeHostObj(Recent::kTypeSFTP, host("a")), recent().mostRecentArr()[1]);
    EXPECT_FALSE(recent().matchedTypeHostObj(Recent::kTypeFTPS, host("a")));
    EXPECT_FALSE(recent().matchedType(Recent::kTypeBox));
}

}  // namespace
