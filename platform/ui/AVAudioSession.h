#pragma once
#include <memory>
#include <optional>
#include <string>

#include "platform/services/Error.h"

namespace platform {

// The application's audio session. There is no sound device: it records the
// category and whether it was made active. Kept by the current instance
// owner. Main thread.
class AVAudioSession {
public:
    static constexpr const char* kCategoryPlayback = "AVAudioSessionCategoryPlayback";
    static constexpr const char* kCategorySoloAmbient = "AVAudioSessionCategorySoloAmbient";

    static std::shared_ptr<AVAudioSession> sharedInstance();

    const std::string& category() const { return category_; }
    bool setCategory(const std::string& category, std::optional<Error>* error = nullptr);
    bool isActive() const { return active_; }
    bool setActive(bool active, std::optional<Error>* error = nullptr);

private:
    std::string category_ = kCategorySoloAmbient;
    bool active_ = false;
};

}  // namespace platform
