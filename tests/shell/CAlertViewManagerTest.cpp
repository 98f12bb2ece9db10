/*
 * Exercises the register that puts alerts on screen one at a time: the order of its line, the
 * objects attached to alerts, locking, removal and lifetime. A test builds alerts through the
 * recorder, hands them to the register, then presses buttons or removes alerts. It judges the
 * result by two views, the titles now on screen and the recorder's log of delegate events, so both
 * the visible state and the order of events are held fixed. The later tests reach the same
 * register through the core hooks, once from a worker thread, and end with a use off the main
 * thread that must stop the process.
 */
#include <gtest/gtest.h>

#include <thread>

#include "AlertRecorder.h"
#include "ShellTestSupport.h"
#include "core/ShellHooks.h"

using namespace quilltest;
using platform::UIAlertView;
using Strings = std::vector<std::string>;

namespace {

class AlertRegisterTest : public ShellTest {
protected:
    void SetUp() override {
        ShellTest::SetUp();
        recorder = std::make_shared<AlertRecorder>();
    }
    // The fixture holds the lasting reference to the recorder. One test resets it and expects it
    // to expire, so neither an alert nor the register may own its screen's delegate.
    std::shared_ptr<AlertRecorder> recorder;
};

// The test turns no run loop itself, so each press must finish its own alert and present the next
// before it returns. The log shows the rule: B.willPresent comes only after A.didDismiss.
TEST_F(AlertRegisterTest, AlertsComeOnScreenOneAtATimeInRegistrationOrder) {
    auto a = recorder->makeAlert("A");
    auto b = recorder->makeAlert("B");
    auto c = recorder->makeAlert("C");
    EXPECT_TRUE(alerts()->registration(a));
    EXPECT_EQ(shownTitles(), Strings{"A"});
    EXPECT_TRUE(alerts()->registration(b));
    EXPECT_TRUE(alerts()->registration(c));
    EXPECT_EQ(shownTitles(), Strings{"A"});
    // The alert on screen is still in line: A shown plus B and C waiting makes 3.
    EXPECT_EQ(alerts()->pendingCount(), 3);

    // Any button of A (here the second) brings B; B brings C.
    ASSERT_TRUE(a->pressButtonAtIndex(0));
    EXPECT_EQ(shownTitles(), Strings{"B"});
    ASSERT_TRUE(b->pressButtonAtIndex(0));
    EXPECT_EQ(shownTitles(), Strings{"C"});
    ASSERT_TRUE(c->pressButtonAtIndex(0));
    EXPECT_TRUE(shownTitles().empty());
    EXPECT_EQ(alerts()->pendingCount(), 0);

    // The screen's delegate saw every event of every alert, in the platform's order.
    EXPECT_EQ(recorder->log,
              (Strings{"A.willPresent", "A.didPresent", "A.clicked:0", "A.willDismiss:0", "A.didDismiss:0",
                       "B.willPresent", "B.didPresent", "B.clicked:0", "B.willDismiss:0", "B.didDismiss:0",
                       "C.willPresent", "C.didPresent", "C.clicked:0", "C.willDismiss:0", "C.didDismiss:0"}));
}

// Registering from inside a button handler may only append. A leaves the screen after its handler
// returns, and only then does the line move on to B.
TEST_F(AlertRegisterTest, AlertsRegisteredFromAButtonHandlerFollowInTheirTurn) {
    auto a = recorder->makeAlert("A");
    auto b = recorder->makeAlert("B");
    auto c = recorder->makeAlert("C");
    recorder->onClicked = [&](UIAlertView& alert, int64_t) {
        // One recorder serves all three alerts, so this handler also runs when B is pressed.
        // Without the check B and C would be registered again there.
        if (&alert != a.get()) return;
        // A is still on screen while its handler runs.
        EXPECT_TRUE(a->isVisible());
        alerts()->registration(b);
        alerts()->registration(c);
        EXPECT_EQ(shownTitles(), Strings{"A"});
    };
    alerts()->registration(a);
    a->pressButtonAtIndex(0);
    EXPECT_EQ(shownTitles(), Strings{"B"});
    b->pressButtonAtIndex(0);
    EXPECT_EQ(shownTitles(), Strings{"C"});
}

TEST_F(AlertRegisterTest, InquiryCountsPendingAlertsOfAKind) {
    auto low = recorder->makeAlert("Low");
    auto other = recorder->makeAlert("Other");
    EXPECT_EQ(alerts()->inQuiryUserObject("SpaceNotEnough"), 0);  // empty line
    // Registered without an object, this alert takes the screen but adds nothing to the count of
    // any kind.
    alerts()->registration(other);
    alerts()->registrationUserObject(low, "SpaceNotEnough");
    // Waiting behind another alert, then shown: counted both times.
    EXPECT_EQ(alerts()->inQuiryUserObject("SpaceNotEnough"), 1);
    other->pressButtonAtIndex(0);
    EXPECT_EQ(shownTitles(), Strings{"Low"});
    EXPECT_EQ(alerts()->inQuiryUserObject("SpaceNotEnough"), 1);
    low->pressButtonAtIndex(0);
    EXPECT_EQ(alerts()->inQuiryUserObject("SpaceNotEnough"), 0);

    // Twins of a kind count twice; texts compare by content.
    alerts()->registrationUserObject(recorder->makeAlert("V1"), std::string("UpdateVersionAlert"));
    // The first twin's kind was given as a std::string and this one's as a literal, yet both add
    // to the same count. V1 is on screen and V2 waits, which makes 2.
    alerts()->registrationUserObject(recorder->makeAlert("V2"), "UpdateVersionAlert");
    EXPECT_EQ(alerts()->inQuiryUserObject("UpdateVersionAlert"), 2);
    EXPECT_EQ(alerts()->inQuiryUserObject("SpaceNotEnough"), 0);
}

TEST_F(AlertRegisterTest, LockedRegisterRefusesAndShowsNothingUntilUnlocked) {
    alerts()->lockRegistration();
    auto refused = recorder->makeAlert("Refused");
    EXPECT_FALSE(alerts()->registrationUserObject(refused, "SpaceNotEnough"));
    // Null is refused here under the lock and again at the end of the test after unlocking, so the
    // refusal of null does not depend on the lock.
    EXPECT_FALSE(alerts()->registration(nullptr));
    EXPECT_TRUE(shownTitles().empty());
    EXPECT_EQ(alerts()->inQuiryUserObject("SpaceNotEnough"), 0);
    // The refused alert kept its own delegate: nothing took its slot.
    EXPECT_EQ(refused->delegate(), recorder);

    alerts()->unlockRegistration();
    EXPECT_TRUE(alerts()->registration(recorder->makeAlert("Accepted")));
    EXPECT_EQ(shownTitles(), Strings{"Accepted"});
    EXPECT_FALSE(alerts()->registration(nullptr));
}

TEST_F(AlertRegisterTest, RemoveAllDismissesEveryPendingAlertAndShowsNothingFurther) {
    // On an empty line: true, nothing shown.
    EXPECT_TRUE(alerts()->removeAllAlert());
    EXPECT_TRUE(shownTitles().empty());

    alerts()->registration(recorder->makeAlert("A"));
    alerts()->registration(recorder->makeAlert("B"));
    alerts()->registration(recorder->makeAlert("C"));
    // Clears the presentation events of A, so that the log compared below holds only what the
    // removal caused.
    recorder->log.clear();
    EXPECT_TRUE(alerts()->removeAllAlert());
    // An ordinary dismissal of A would bring B on screen. Here it must not, or B would show up in
    // the titles and in the log.
    EXPECT_TRUE(shownTitles().empty());
    EXPECT_EQ(alerts()->pendingCount(), 0);
    // Only the one on screen is dismissed, with index 0 and no "clicked";
    // the waiting ones never come on screen.
    EXPECT_EQ(recorder->log, (Strings{"A.willDismiss:0", "A.didDismiss:0"}));

    // The register still works afterwards.
    alerts()->registration(recorder->makeAlert("D"));
    EXPECT_EQ(shownTitles(), Strings{"D"});
}

// Leaving the line and leaving the screen are separate steps: removeAlert does the first at once,
// and the second waits until the register next checks what to show.
TEST_F(AlertRegisterTest, AlertTakenOutWhileShownGoesAtTheNextShowCheck) {
    auto a = recorder->makeAlert("A");
    auto b = recorder->makeAlert("B");
    alerts()->registration(a);
    EXPECT_TRUE(alerts()->removeAlert(a.get()));
    EXPECT_FALSE(alerts()->removeAlert(a.get()));  // no longer in line
    EXPECT_FALSE(alerts()->removeAlert(nullptr));
    // Still on screen: removal does not dismiss.
    EXPECT_EQ(shownTitles(), Strings{"A"});
    recorder->log.clear();

    // The next registration's show check dismisses A with index 0, then shows B.
    alerts()->registration(b);
    EXPECT_EQ(shownTitles(), Strings{"B"});
    EXPECT_EQ(recorder->log, (Strings{"A.willDismiss:0", "A.didDismiss:0", "B.willPresent", "B.didPresent"}));
    // Only B counts, since A had already left the line at removeAlert although it was still
    // visible.
    EXPECT_EQ(alerts()->pendingCount(), 1);
}

TEST_F(AlertRegisterTest, ButtonHandlerGetsBackTheRecordRegisteredWithItsAlert) {
    struct HostRecord {
        std::string name;
    };
    auto host = std::make_shared<HostRecord>(HostRecord{"ftp.example.org"});
    auto a = recorder->makeAlert("Delete server?", {"Delete"});
    std::shared_ptr<HostRecord> seen;
    // Starts with a text, so that the nullopt expected at the end proves both that the handler ran
    // and that a record gives no text.
    std::optional<std::string> seenText = "unset";
    recorder->onClicked = [&](UIAlertView& alert, int64_t index) {
        EXPECT_EQ(index, 1);
        // The lookup has to succeed while the handler runs, because the alert leaves the line only
        // with its dismissal. After the press the same lookup comes back empty.
        auto object = alerts()->getUserObjectByAlert(&alert);
        seen = object.record<HostRecord>();
        seenText = object.text();
    };
    alerts()->registrationUserObject(a, host);
    ASSERT_TRUE(a->pressButtonWithTitle("Delete"));
    EXPECT_EQ(seen, host);
    EXPECT_EQ(seenText, std::nullopt);
    // Gone from the line after the dismissal.
    EXPECT_TRUE(alerts()->getUserObjectByAlert(a.get()).isEmpty());
    // Records compare by identity: an equal copy is another record.
    alerts()->registrationUserObject(recorder->makeAlert("X"), host);
    EXPECT_EQ(alerts()->inQuiryUserObject(host), 1);
    EXPECT_EQ(alerts()->inQuiryUserObject(std::make_shared<HostRecord>(*host)), 0);
}

TEST_F(AlertRegisterTest, EventsStopAtADelegateThatIsGoneAndTheLineStillMoves) {
    auto a = recorder->makeAlert("A");
    auto b = recorder->makeAlert("B");
    alerts()->registration(a);
    alerts()->registration(b);
    recorder->log.clear();
    std::weak_ptr<AlertRecorder> weak = recorder;
    recorder.reset();  // the screen that built the alerts is gone
    EXPECT_TRUE(weak.expired());
    // No log is left to compare, so the test relies on the press being accepted and on B coming
    // up: the register must get past the missing delegate by itself.
    EXPECT_TRUE(a->pressButtonAtIndex(0));
    EXPECT_EQ(shownTitles(), Strings{"B"});
}

TEST_F(AlertRegisterTest, RegisterAndNodesAreFreedWhenForgotten) {
    std::weak_ptr<CAlertViewManager> weakRegister = alerts();
    std::weak_ptr<platform::UIAlertViewDelegate> weakNode;
    {
        auto a = recorder->makeAlert("A");
        alerts()->registration(a);
        // After registration the alert's delegate is the register's node and no longer the
        // recorder. The weak pointer follows that node without keeping it alive.
        weakNode = a->weakDelegate();
        ASSERT_FALSE(weakNode.expired());
        a->pressButtonAtIndex(0);
    }
    // The alert's own pointer went with the block above. Ending the dialog layer and the register
    // through the owner must then release the last references, or one of the weak pointers would
    // not expire.
    owner().end<platform::DialogView::Layer>();
    owner().end<CAlertViewManager>();
    EXPECT_TRUE(weakRegister.expired());
    EXPECT_TRUE(weakNode.expired());
}

TEST_F(AlertRegisterTest, CoreAlertsQueueThroughTheShellHook) {
    // Connects the core's hook to the register. Without this step registering through ShellHooks
    // answers false, as the first line of the next test shows.
    CoreHooks::change([](CoreHooks& hooks) { hooks.alertRegister = CAlertViewManager::coreAlertRegister(); });
    alerts()->registration(recorder->makeAlert("Screen alert"));
    auto low = recorder->makeAlert("Low space");
    EXPECT_TRUE(ShellHooks::registerAlert(low, "SpaceNotEnough"));
    EXPECT_EQ(ShellHooks::inQuiryUserObject("SpaceNotEnough"), 1);
    EXPECT_EQ(shownTitles(), Strings{"Screen alert"});

    // From a worker thread the hook answers through the main thread.
    int64_t fromWorker = -1;
    std::thread worker([&] { fromWorker = ShellHooks::inQuiryUserObject("SpaceNotEnough"); });
    // The main loop has to run before the join: the worker's inquiry is answered on this thread,
    // so joining first would leave the two threads waiting for each other.
    ASSERT_TRUE(platform::RunLoop::main().runUntil([&] { return fromWorker != -1; }, 30.0));
    worker.join();
    EXPECT_EQ(fromWorker, 1);

    alerts()->lockRegistration();
    EXPECT_FALSE(ShellHooks::registerAlert(recorder->makeAlert("Refused"), "SpaceNotEnough"));
}

// The core passes texts instead of an alert object. The checks below fix their order: title,
// message, button title, then the kind used for inquiries.
TEST_F(AlertRegisterTest, CoreInformingAlertIsMadeByTheShell) {
    EXPECT_FALSE(ShellHooks::registerInformingAlert("Low space", "Free some", "OK", "SpaceNotEnough"));  // no register
    CoreHooks::change([](CoreHooks& hooks) { hooks.alertRegister = CAlertViewManager::coreAlertRegister(); });
    EXPECT_TRUE(ShellHooks::registerInformingAlert("Low space", "Free some", "OK", "SpaceNotEnough"));
    EXPECT_EQ(ShellHooks::inQuiryUserObject("SpaceNotEnough"), 1);
    ASSERT_EQ(shownTitles(), Strings{"Low space"});
    // The dialog layer hands back a general dialog, so the cast both checks that it is an alert
    // view and gives access to its message and buttons.
    auto shown = std::dynamic_pointer_cast<platform::UIAlertView>(platform::DialogView::topDialog());
    ASSERT_TRUE(shown);
    EXPECT_EQ(shown->message(), "Free some");
    ASSERT_EQ(shown->numberOfButtons(), 1);
    EXPECT_EQ(shown->buttonTitleAtIndex(0), "OK");
    // Its one button closes it and it leaves the register.
    ASSERT_TRUE(shown->pressButtonAtIndex(0));
    EXPECT_TRUE(shownTitles().empty());
    EXPECT_EQ(ShellHooks::inQuiryUserObject("SpaceNotEnough"), 0);
}

using AlertRegisterDeathTest = AlertRegisterTest;

TEST_F(AlertRegisterDeathTest, UseOffTheMainThreadEndsTheProcess) {
    // The threadsafe style starts the test program anew for the death test instead of only forking
    // it, which suits a statement that creates a thread of its own.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_DEATH(
        {
            std::thread other([] { CAlertViewManager::sharedInstance()->lockRegistration(); });
            other.join();
        },
        "off the main thread");
}

}  // namespace
