#pragma once
#include <memory>
#include <string>

#include "platform/ui/ProgressHUD.h"

// The loading indicator of the screens that sign in to cloud services: on a
// phone the screen's own indicator over its navigation stack, on a pad the
// framework's full-screen one. Main thread.
class CLoadingIndicator {
public:
    // Shows the phone indicator (when there is one) or the pad's with the text.
    static void show(const std::shared_ptr<platform::ProgressHUD>& phoneIndicator, const std::string& text,
                     bool animated);
    static void hide(const std::shared_ptr<platform::ProgressHUD>& phoneIndicator, bool animated);
};
