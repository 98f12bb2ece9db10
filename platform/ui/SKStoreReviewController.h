#pragma once
#include "platform/ui/UIApplication.h"

namespace platform {

// The system's review sheet. The system decides whether it really shows;
// here each request is recorded on the application object.
class SKStoreReviewController {
public:
    static void requestReview() { UIApplication::sharedApplication().requestReview(); }
};

}  // namespace platform
