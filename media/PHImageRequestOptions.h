#pragma once
#include <cstdint>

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

// What comes with a picture: whether it is the small first one of an
// opportunistic request (another follows).
struct PHImageResultInfo {
    bool degraded = false;
};
