// The holders of a value that threads share under a lock (a field, an
// owned setting, a layer's hooks): a value replaced ends after the lock, so
// an object whose end reads the holder it was held in does not freeze.
#include "platform/services/InstanceOwner.h"
#include "platform/services/LayerHooks.h"
#include "platform/services/LockedField.h"
#include "platform/services/OwnedSetting.h"

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <mutex>
#include <string>

#include "ThreadsEndWithin.h"

namespace {

// Reads its holder through the holder's lock as it ends.
struct Reader {
    std::function<void()> readHolder;
    ~Reader() {
        if (readHolder) readHolder();
    }
};

struct ProbeHooks : platform::LayerHooks<ProbeHooks> {
    std::function<void()> hook;
};

struct ProbeSetting : platform::OwnedSetting<std::shared_ptr<Reader>> {};

TEST(LockedValuesTest, AValueReplacedEndsAfterTheLockItsEndTakesAgain) {
    struct Case {
        std::string holder;
        // Puts a reader of the holder in it, then replaces it.
        std::function<void()> replace;
    };
    const Case cases[] = {
        {"locked field",
         [] {
             struct Shared {
                 std::mutex mutex;
                 std::shared_ptr<Reader> field;
             };
             auto shared = std::make_shared<Shared>();
             auto reader = std::make_shared<Reader>();
             reader->readHolder = [raw = shared.get()] { platform::LockedField::read(raw->mutex, raw->field); };
             platform::LockedField::replace(shared->mutex, shared->field, std::move(reader));
             platform::LockedField::replace(shared->mutex, shared->field, nullptr);
         }},
        {"owned setting",
         [] {
             platform::InstanceOwner owner;
             auto setting = platform::InstanceOwner::shared<ProbeSetting>();
             auto reader = std::make_shared<Reader>();
             reader->readHolder = [raw = setting.get()] { raw->get(); };
             setting->set(std::move(reader));
             setting->set(nullptr);
         }},
        {"layer hooks",
         [] {
             platform::InstanceOwner owner;
             auto reader = std::make_shared<Reader>();
             reader->readHolder = [] { ProbeHooks::installed(); };
             ProbeHooks hooks;
             hooks.hook = [reader] {};
             reader.reset();
             ProbeHooks::install(std::move(hooks));
             ProbeHooks::install(ProbeHooks{});
         }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.holder);
        EXPECT_TRUE(quilltest::threadsEndWithin({c.replace})) << "the replacement froze";
    }
}

}  // namespace
