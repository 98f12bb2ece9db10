#include "platform/services/InstanceOwner.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

using platform::InstanceOwner;

namespace {

std::vector<std::string> events;

// Records its end, and whether it could still reach itself and the older
// object through the owner while it ended.
template <int N>
struct Recorder {
    ~Recorder() {
        events.push_back("end " + std::to_string(N) +
                         (InstanceOwner::installed<Recorder<N>>().get() == this ? " reachable" : "") +
                         (InstanceOwner::installed<Recorder<0>>() ? " sees 0" : ""));
    }
};

class InstanceOwnerTest : public ::testing::Test {
protected:
    void SetUp() override { events.clear(); }
};

TEST_F(InstanceOwnerTest, EndsInReverseOrderEachOutOfReachWhileOlderOnesStay) {
    InstanceOwner* const before = InstanceOwner::currentOrNull();
    {
        InstanceOwner owner;
        owner.install(std::make_shared<Recorder<0>>());
        InstanceOwner::shared<Recorder<1>>();  // made on first use
        owner.install(std::make_shared<Recorder<2>>());
        EXPECT_TRUE(events.empty());
    }
    EXPECT_EQ(events, (std::vector<std::string>{"end 2 sees 0", "end 1 sees 0", "end 0"}));
    EXPECT_EQ(InstanceOwner::currentOrNull(), before);
    EXPECT_EQ(InstanceOwner::installed<Recorder<0>>(), nullptr);
}

// A newer owner (a test's) hides the one before it (its suite's) until it
// ends; then the older one answers with what it held.
TEST_F(InstanceOwnerTest, ANewerOwnerIsCurrentUntilItEnds) {
    InstanceOwner outer;
    auto kept = InstanceOwner::shared<Recorder<1>>();
    {
        InstanceOwner inner;
        EXPECT_EQ(InstanceOwner::currentOrNull(), &inner);
        EXPECT_EQ(InstanceOwner::installed<Recorder<1>>(), nullptr);
        EXPECT_NE(InstanceOwner::shared<Recorder<1>>(), kept);
    }
    EXPECT_EQ(InstanceOwner::currentOrNull(), &outer);
    EXPECT_EQ(InstanceOwner::shared<Recorder<1>>(), kept);
}

TEST_F(InstanceOwnerTest, AnAccessorAnswersOneObjectPerOwnerUntilItIsEnded) {
    std::weak_ptr<Recorder<1>> first;
    {
        InstanceOwner owner;
        auto made = InstanceOwner::shared<Recorder<1>>();
        first = made;
        EXPECT_EQ(InstanceOwner::shared<Recorder<1>>(), made);
        EXPECT_EQ(InstanceOwner::installed<Recorder<1>>(), made);
        made.reset();
        // Ended as a restart ends it: the next call makes another.
        owner.end<Recorder<1>>();
        EXPECT_TRUE(first.expired());
        EXPECT_EQ(InstanceOwner::installed<Recorder<1>>(), nullptr);
        auto again = InstanceOwner::shared<Recorder<1>>();
        EXPECT_NE(again, nullptr);
        // Installing replaces (and ends) the one before.
        auto replacement = owner.install(std::make_shared<Recorder<1>>());
        EXPECT_EQ(InstanceOwner::shared<Recorder<1>>(), replacement);
        again.reset();
        EXPECT_EQ(events, (std::vector<std::string>{"end 1", "end 1"}));
    }
    // A later owner (the next test's) starts with nothing.
    InstanceOwner next;
    EXPECT_EQ(InstanceOwner::installed<Recorder<1>>(), nullptr);
}

// A declared class ends in its declared place however late it was made, and
// keeps that place when a restart ends it and it is made again.
TEST_F(InstanceOwnerTest, ADeclaredObjectEndsInItsDeclaredPlaceWhenEverItWasMade) {
    {
        InstanceOwner owner;
        owner.install(std::make_shared<Recorder<0>>());
        owner.declare<Recorder<1>>();
        owner.declare<Recorder<2>>();
        owner.closeDeclarations();
        EXPECT_EQ(InstanceOwner::installed<Recorder<1>>(), nullptr) << "declared, not made";
        InstanceOwner::shared<Recorder<2>>();
        InstanceOwner::shared<Recorder<1>>();
        owner.end<Recorder<1>>();
        InstanceOwner::shared<Recorder<1>>();
        EXPECT_TRUE(owner.undeclaredUses().empty());
    }
    EXPECT_EQ(events, (std::vector<std::string>{"end 1 sees 0", "end 2 sees 0", "end 1 sees 0", "end 0"}));
}

// After the declarations are closed, a class nothing declared stops a debug
// build at its first use; a release build makes it and records the use.
TEST_F(InstanceOwnerTest, AClassNothingDeclaredIsAnErrorOnceTheDeclarationsAreClosed) {
    auto useUndeclared = [] {
        InstanceOwner owner;
        owner.declare<Recorder<1>>();
        owner.closeDeclarations();
        InstanceOwner::shared<Recorder<1>>();
        EXPECT_TRUE(owner.undeclaredUses().empty());
        InstanceOwner::shared<Recorder<3>>();
        return owner.undeclaredUses();
    };
    if (InstanceOwner::undeclaredUseStops()) {
        EXPECT_DEATH(useUndeclared(), "Recorder<3>.*never declared");
    } else {
        const auto uses = useUndeclared();
        ASSERT_EQ(uses.size(), 1u);
        EXPECT_NE(uses[0].find("Recorder<3>"), std::string::npos);
    }
    // An owner that declares nothing (a test's) makes on first use.
    InstanceOwner open;
    EXPECT_NE(InstanceOwner::shared<Recorder<3>>(), nullptr);
    EXPECT_TRUE(open.undeclaredUses().empty());
}

}  // namespace
