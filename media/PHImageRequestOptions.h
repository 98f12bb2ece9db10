#pragma once
#include <cstdint>
#include <optional>

#include "platform/services/Error.h"

// How the photo library answers a picture request.
enum class PHImageContentMode : int64_t {
    AspectFit = 0,   // the picture fits inside the target size
    AspectFill = 1,  // the picture covers the target size (nothing is cut)
};

struct PHImageRequestOptions {
    enum class DeliveryMode : int64_t {
        Opportunistic = 0,      // a small picture first, then the final one
        HighQualityFormat = 1,  // the final picture once
    };
    enum class ResizeMode : int64_t { None = 0, Fast = 1, Exact = 2 };

    DeliveryMode deliveryMode = DeliveryMode::Opportunistic;
    ResizeMode resizeMode = ResizeMode::Fast;
    // The library is all on this device: nothing waits for a network.
    bool networkAccessAllowed = false;
    int64_t version = 0;  // the current version
};

// How the photo library answers a video request.
struct PHVideoRequestOptions {
    enum class DeliveryMode : int64_t {
        Automatic = 0,
        HighQualityFormat = 1,
        MediumQualityFormat = 2,
        FastFormat = 3,
    };
    enum class Version : int64_t { Current = 0, Original = 1 };

    // The library is all on this device: nothing waits for a network.
    bool networkAccessAllowed = false;
    DeliveryMode deliveryMode = DeliveryMode::Automatic;
    Version version = Version::Current;
};

// What comes with an answer: whether a picture is the small first one of an
// opportunistic request (another follows), and why there is nothing.
struct PHImageResultInfo {
    bool degraded = false;
    std::optional<platform::Error> error;
};
