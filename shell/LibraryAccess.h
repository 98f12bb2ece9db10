#pragma once
#include <functional>
#include <memory>

#include "platform/ui/UIAlertView.h"

// The way into the device's photo and music libraries that the home menu
// and the location picker share: while access is allowed the library opens
// at once; otherwise the library is asked (the system's question comes only
// while the user has given no answer), and on the main thread an allowed
// answer opens it and a refusal shows the library's message.
class LibraryAccess {
public:
    enum class Library { photos, music };

    // Calls `allowed` (access is allowed) or `refused` on the main thread;
    // an answer that is neither (limited photo access) calls nothing.
    static void request(Library library, std::function<void()> allowed, std::function<void()> refused);
    // Opens through `open` at once when access is allowed, else after the
    // request; a refusal shows the message, with `delegate` as its delegate.
    static void openWhenAllowed(Library library, std::function<void()> open,
                                std::weak_ptr<platform::UIAlertViewDelegate> delegate);
    // The refusal message, shown directly (not through the alert register):
    // no title, one OK button.
    static void showDenied(Library library, std::weak_ptr<platform::UIAlertViewDelegate> delegate);
};
