#pragma once
#include "support/TestContainer.h"

#include "platform/services/Reachability.h"
#include "platform/services/RunLoop.h"

namespace quilltest {

// A fresh container, the gtest thread bound as the main thread and an empty
// main loop on the real clock; tests that want virtual time call
// useDrivenClock().
class MainLoopFixture : public TestContainer {
protected:
    void SetUp() override {
        TestContainer::SetUp();
        platform::RunLoop::main().bindToCurrentThread();
    }
    platform::RunLoop& loop() { return platform::RunLoop::main(); }
};

}  // namespace quilltest
