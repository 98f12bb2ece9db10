#include <gtest/gtest.h>

#include <atomic>
#include <thread>

#include "platform/services/Container.h"
#include "platform/services/InstanceOwner.h"
#include "platform/services/PlatformHooks.h"
#include "platform/services/RunLoop.h"
#include "platform/services/UserDefaults.h"
#include "platform/ui/LibraryAuthorization.h"
#include "support/TestContainer.h"

using platform::LibraryAuthorization;
using platform::PlatformHooks;
using platform::RunLoop;

namespace {

// A later start of the application on the same container: a fresh owner,
// current while it lives, on the given container.
class LaterStart {
public:
    explicit LaterStart(const std::string& root) { EXPECT_TRUE(platform::Container::setRoot(root)); }

private:
    platform::InstanceOwner owner_;
};

class LibraryAuthorizationTest : public quilltest::TestContainer {
protected:
    void TearDown() override {
        RunLoop::main().runUntilIdle();
        quilltest::TestContainer::TearDown();
    }
    // The library's kept answer forgotten, as on a device where it was never given.
    static void forgetAnswer(const LibraryAuthorization& library) {
        LibraryAuthorization::answerStore().removeObjectForKey(library.storeKey());
    }
    struct Outcome {
        std::atomic<int64_t> status{-1};
        std::atomic<bool> onMain{true};
    };
    // Requests, answering the question (when one comes) with `allow`.
    void request(LibraryAuthorization& library, Outcome& outcome, std::optional<bool> allow, int* asked) {
        PlatformHooks::change([&](PlatformHooks& hooks) {
            hooks.libraryQuestion = [allow, asked](const std::string&, std::function<void(bool)> answer) {
                EXPECT_TRUE(RunLoop::isMainThread());
                ++*asked;
                if (allow) answer(*allow);
            };
        });
        library.requestAuthorization([&outcome](int64_t status) {
            outcome.onMain = RunLoop::isMainThread();
            outcome.status = status;
        });
    }
};

TEST_F(LibraryAuthorizationTest, AnUndeterminedStatusAsksTheUserAndTheAnswerStaysTheStatus) {
    struct Case {
        bool photos;
        bool allow;
        int64_t expected;
    } cases[] = {
        {true, true, LibraryAuthorization::kAuthorized},
        {true, false, LibraryAuthorization::kDenied},
        {false, true, LibraryAuthorization::kAuthorized},
        {false, false, 1},  // the media library's refusal
    };
    for (const auto& c : cases) {
        LaterStart start(containerRoot());  // each case a start of its own
        auto& library = c.photos ? LibraryAuthorization::photoLibrary() : LibraryAuthorization::mediaLibrary();
        Outcome outcome;
        int asked = 0;
        request(library, outcome, c.allow, &asked);
        // The question waits for the main loop; the answer comes on another thread.
        EXPECT_EQ(asked, 0);
        ASSERT_TRUE(RunLoop::main().runUntil([&] { return outcome.status >= 0; }, 10.0));
        EXPECT_EQ(asked, 1);
        EXPECT_EQ(outcome.status, c.expected);
        EXPECT_FALSE(outcome.onMain);
        EXPECT_EQ(library.authorizationStatus(), c.expected);
        // Asked once: the next request answers what the user said.
        Outcome again;
        request(library, again, std::nullopt, &asked);
        ASSERT_TRUE(RunLoop::main().runUntil([&] { return again.status >= 0; }, 10.0));
        EXPECT_EQ(asked, 1);
        EXPECT_EQ(again.status, c.expected);
        forgetAnswer(library);
    }
}

TEST_F(LibraryAuthorizationTest, AnAnswerSetByATestOrAQuestionLeftUnansweredAsksNothingMore) {
    int asked = 0;
    {
        LaterStart start(containerRoot());
        auto& library = LibraryAuthorization::photoLibrary();
        library.setAnswerToRequest(LibraryAuthorization::kAuthorized);
        Outcome outcome;
        request(library, outcome, true, &asked);
        ASSERT_TRUE(RunLoop::main().runUntil([&] { return outcome.status >= 0; }, 10.0));
        EXPECT_EQ(asked, 0);
        EXPECT_EQ(outcome.status, LibraryAuthorization::kAuthorized);
        forgetAnswer(library);
    }
    // The user has not answered yet: nothing is answered, the status stays.
    auto& library = LibraryAuthorization::photoLibrary();
    Outcome waiting;
    request(library, waiting, std::nullopt, &asked);
    RunLoop::main().runUntilIdle();
    EXPECT_EQ(asked, 1);
    EXPECT_EQ(waiting.status, -1);
    EXPECT_EQ(library.authorizationStatus(), LibraryAuthorization::kNotDetermined);
}

// The user's answer is kept in the container's own store of answers, and an
// answer kept there by an earlier start is the status: nothing is asked.
// What the user cannot have answered is ignored.
TEST_F(LibraryAuthorizationTest, TheUsersAnswerIsKeptAndAKeptAnswerIsTheStatus) {
    auto& photos = LibraryAuthorization::photoLibrary();
    Outcome outcome;
    int asked = 0;
    request(photos, outcome, false, &asked);
    ASSERT_TRUE(RunLoop::main().runUntil([&] { return outcome.status >= 0; }, 10.0));
    auto& store = LibraryAuthorization::answerStore();
    EXPECT_EQ(store.integerForKey(photos.storeKey()), LibraryAuthorization::kDenied);

    const struct {
        int64_t kept;
        int64_t status;
    } cases[] = {{LibraryAuthorization::kAuthorized, LibraryAuthorization::kAuthorized},
                 {1, 1},
                 {LibraryAuthorization::kDenied, LibraryAuthorization::kNotDetermined},
                 {77, LibraryAuthorization::kNotDetermined}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.kept);
        LaterStart start(containerRoot());  // the answer kept by an earlier start
        auto& music = LibraryAuthorization::mediaLibrary();
        ASSERT_TRUE(LibraryAuthorization::answerStore().setInteger(music.storeKey(), c.kept));
        EXPECT_EQ(music.authorizationStatus(), c.status);
        Outcome kept;
        int musicAsked = 0;
        request(music, kept, true, &musicAsked);
        ASSERT_TRUE(RunLoop::main().runUntil([&] { return kept.status >= 0; }, 10.0));
        EXPECT_EQ(musicAsked, c.status == LibraryAuthorization::kNotDetermined ? 1 : 0);
    }
}

}  // namespace
