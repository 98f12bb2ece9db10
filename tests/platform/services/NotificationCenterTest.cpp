/*
 * Checks that a notification center delivers by name, in order and on the posting thread, and that
 * registrations end when removed or when their observer dies. Observers are plain shared objects
 * used only for identity and lifetime, while handlers write to a log that is compared after each
 * post. The later tests cover changes made during delivery and from several threads, where a
 * handler or a destructor calls back into the center.
 */
#include "platform/services/NotificationCenter.h"

#include <gtest/gtest.h>

#include <atomic>
#include <string>
#include <thread>
#include <vector>

#include "ThreadsEndWithin.h"

using platform::Notification;
using platform::NotificationCenter;

namespace {

// Each test uses a center of its own, so nothing leaks between tests.
class NotificationCenterTest : public ::testing::Test {
protected:
    NotificationCenter center;
    std::vector<std::string> log;

    // The handler writes to the log without a lock, so it suits only tests that post from a single
    // thread.
    NotificationCenter::Handler note(const std::string& tag) {
        return [this, tag](const Notification& n) { log.push_back(tag + ":" + n.name); };
    }
};

TEST_F(NotificationCenterTest, DeliversByNameInRegistrationOrderWithObjectAndUserInfo) {
    auto a = std::make_shared<int>(1);
    auto b = std::make_shared<int>(2);
    auto sender = std::make_shared<std::string>("sender");
    std::shared_ptr<void> seenObject;
    std::string seenInfo;
    std::thread::id seenThread;
    center.addObserver(a, "Done", [&](const Notification& n) {
        seenObject = n.object;
        // any_cast needs the exact type, so the post below wraps its value in std::string; a bare
        // literal would be stored as const char* and make this throw.
        seenInfo = std::any_cast<std::string>(n.userInfo.at("key"));
        seenThread = std::this_thread::get_id();
        log.push_back("a:" + n.name);
    });
    center.addObserver(b, "Done", note("b"));
    center.addObserver(b, "Other", note("b"));
    center.postNotificationName("Done", sender, {{"key", std::string("value")}});
    // The log is complete as soon as the post returns, because handlers run inside the call. The
    // "Other" registration of b adds nothing.
    EXPECT_EQ(log, (std::vector<std::string>{"a:Done", "b:Done"}));
    EXPECT_EQ(seenObject, sender);
    EXPECT_EQ(seenInfo, "value");
    EXPECT_EQ(seenThread, std::this_thread::get_id());
    log.clear();
    center.postNotificationName("Nobody listens");
    EXPECT_TRUE(log.empty());
}

TEST_F(NotificationCenterTest, DoubleRegistrationDeliversTwiceAndRemovalTakesEveryRegistration) {
    auto observer = std::make_shared<int>(0);
    center.addObserver(observer, "SSH2 Exit Thread!", note("o"));
    center.addObserver(observer, "SSH2 Exit Thread!", note("o"));
    center.addObserver(observer, "cURL Exit Thread!", note("o"));
    center.postNotificationName("SSH2 Exit Thread!");
    EXPECT_EQ(log.size(), 2u);

    // Removal by name takes both registrations for that name at once and leaves the same
    // observer's other name in place.
    center.removeObserver(observer.get(), "SSH2 Exit Thread!");
    log.clear();
    center.postNotificationName("SSH2 Exit Thread!");
    center.postNotificationName("cURL Exit Thread!");
    EXPECT_EQ(log, std::vector<std::string>{"o:cURL Exit Thread!"});

    center.addObserver(observer, "SSH2 Exit Thread!", note("o"));
    // Without a name, removal covers every name the observer is registered for.
    center.removeObserver(observer.get());
    EXPECT_EQ(center.registrationCount(observer.get()), 0u);
    log.clear();
    center.postNotificationName("SSH2 Exit Thread!");
    center.postNotificationName("cURL Exit Thread!");
    EXPECT_TRUE(log.empty());
}

TEST_F(NotificationCenterTest, ADeadObserverIsSkippedAndPruned) {
    auto survivor = std::make_shared<int>(0);
    auto doomed = std::make_shared<int>(0);
    // Kept only as a key for the count below; the object is gone by then, so it must not be
    // dereferenced.
    const void* doomedKey = doomed.get();
    center.addObserver(doomed, "Tick", note("doomed"));
    center.addObserver(survivor, "Tick", note("survivor"));
    // The center does not keep its observers alive, so this ends the object while its registration
    // is still listed.
    doomed.reset();
    center.postNotificationName("Tick");
    EXPECT_EQ(log, std::vector<std::string>{"survivor:Tick"});
    // The post itself drops the dead registration; no explicit removal was made.
    EXPECT_EQ(center.registrationCount(doomedKey), 0u);
}

TEST_F(NotificationCenterTest, HandlersMayRemoveThemselvesAndOthersDuringDelivery) {
    auto first = std::make_shared<int>(1);
    auto second = std::make_shared<int>(2);
    auto third = std::make_shared<int>(3);
    auto late = std::make_shared<int>(4);
    center.addObserver(first, "Go", [&](const Notification&) {
        log.push_back("first");
        // The handler changes the registrations while a post is going through them, so delivery
        // has to work from a list of its own and still check, before each call, that the entry is
        // registered.
        center.removeObserver(first.get());
        center.removeObserver(third.get());
        center.addObserver(late, "Go", note("late"));
    });
    center.addObserver(second, "Go", note("second"));
    center.addObserver(third, "Go", note("third"));
    center.postNotificationName("Go");
    // "third" was removed before its turn; "late" joined after the list was taken.
    EXPECT_EQ(log, (std::vector<std::string>{"first", "second:Go"}));
    log.clear();
    center.postNotificationName("Go");
    EXPECT_EQ(log, (std::vector<std::string>{"second:Go", "late:Go"}));
}

TEST_F(NotificationCenterTest, AnObserverStaysAliveWhileItsHandlerRuns) {
    struct Observer {
        // Stays null until the test sets it, hence the check in the destructor. The flag is
        // declared before the observer so that it outlives it.
        std::atomic<bool>* alive = nullptr;
        ~Observer() {
            if (alive) alive->store(false);
        }
    };
    std::atomic<bool> alive{true};
    auto observer = std::make_shared<Observer>();
    observer->alive = &alive;
    std::weak_ptr<Observer> weak = observer;
    bool aliveInside = false;
    center.addObserver(observer, "Drop", [&](const Notification&) {
        observer.reset();  // the last outside reference goes away mid-delivery
        // If the center held no reference of its own during the call, the destructor would already
        // have run and this would read false.
        aliveInside = alive.load();
    });
    center.postNotificationName("Drop");
    EXPECT_TRUE(aliveInside);
    // The hold lasts only for the delivery; once the post has returned, nothing keeps the
    // observer.
    EXPECT_TRUE(weak.expired());
}

TEST_F(NotificationCenterTest, ConcurrentPostsAndRegistrationsAreSafe) {
    std::atomic<int> delivered{0};
    std::atomic<bool> stop{false};
    std::vector<std::thread> threads;
    for (int t = 0; t < 3; ++t) {
        threads.emplace_back([&] {
            while (!stop.load()) center.postNotificationName("Load");
        });
    }
    // Odd numbers are removed explicitly, while even ones simply die at the end of the round, so
    // posts meet both removed and expired registrations, 150 of each.
    for (int i = 0; i < 300; ++i) {
        auto observer = std::make_shared<int>(i);
        center.addObserver(observer, "Load", [&](const Notification&) { ++delivered; });
        if (i % 2) center.removeObserver(observer.get());
    }
    stop = true;
    // The threads use the locals by reference and must be joined before the test leaves.
    for (auto& thread : threads) thread.join();
    // How many posts hit a live observer depends on scheduling, so the number is printed and not
    // checked.
    SUCCEED() << delivered.load() << " deliveries";
}

// An observer whose destructor unregisters itself, as the transfer configs
// do, may lose its last outside hold on another thread while a post of an
// unrelated name looks at its registration: its destructor then runs on the
// posting thread and must not find the centre's lock held.
TEST(NotificationCenterRaceTest, AnObserverDyingDuringAPostOfAnotherNameMayUnregisterItself) {
    // Each thread function holds this by shared pointer, so it stays valid for a thread that is
    // still running after the test has given up waiting.
    struct State {
        NotificationCenter center;
        std::atomic<bool> stop{false};
    };
    struct Observer {
        explicit Observer(State* owner) : state(owner) {}
        // Takes the center's lock from within a destructor, on whichever thread lets go of the
        // last reference.
        ~Observer() { state->center.removeObserver(this); }
        State* state;
    };
    auto state = std::make_shared<State>();
    auto keepAlive = std::make_shared<int>(0);
    // Gives the posting thread a live registration to deliver to, and one that must remain after
    // all the others are gone.
    state->center.addObserver(keepAlive, "Posted", [](const Notification&) {});
    const bool ended = quilltest::threadsEndWithin({
        [state] {
            while (!state->stop.load()) state->center.postNotificationName("Posted");
        },
        [state] {
            // The clash needs the last reference to drop just while a post inspects the entry, so
            // it is tried many times.
            for (int i = 0; i < 20000; ++i) {
                auto observer = std::make_shared<Observer>(state.get());
                state->center.addObserver(observer, "Quit", [](const Notification&) {});
            }
            // Ends the posting thread, which would otherwise loop forever.
            state->stop = true;
        },
    });
    ASSERT_TRUE(ended) << "posting and unregistering froze";
    // The 20000 short-lived observers must not have taken this unrelated registration with them.
    EXPECT_EQ(state->center.registrationCount(keepAlive.get()), 1u);
}

}  // namespace
