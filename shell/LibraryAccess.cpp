/*
 * Checks or requests access to one of two device libraries and turns the status into a call of one
 * of two callbacks. openWhenAllowed tries the current status first and falls back on request,
 * handing it showDenied as the refusal callback. Both libraries share this path and differ in how
 * a refusal is recognised and in the message shown.
 */
#include "shell/LibraryAccess.h"

#include "platform/services/Bundle.h"
#include "platform/services/RunLoop.h"
#include "platform/ui/LibraryAuthorization.h"

using platform::LibraryAuthorization;

namespace {
LibraryAuthorization& authorizationOf(LibraryAccess::Library library) {
    return library == LibraryAccess::Library::photos ? LibraryAuthorization::photoLibrary()
                                                     : LibraryAuthorization::mediaLibrary();
}
}  // namespace

void LibraryAccess::request(Library library, std::function<void()> allowed, std::function<void()> refused) {
    authorizationOf(library).requestAuthorization(
        [library, allowed = std::move(allowed), refused = std::move(refused)](int64_t status) mutable {
            // Posting to the main run loop makes the callbacks run there, whichever thread
            // delivers the answer. The outer closure is mutable so that both callbacks can be
            // moved into the task, which leaves it good for one answer.
            platform::RunLoop::main().post([library, status, allowed = std::move(allowed),
                                            refused = std::move(refused)] {
                // The photo library counts every status up to a denial as
                // refused; the media library reports its refusal as 1.
                const bool isRefused = library == Library::photos ? status <= LibraryAuthorization::kDenied
                                                                  : status == 1;
                if (isRefused) {
                    if (refused) refused();
                } else if (status == LibraryAuthorization::kAuthorized) {
                    if (allowed) allowed();
                }
            });
        });
}

void LibraryAccess::openWhenAllowed(Library library, std::function<void()> open,
                                    std::weak_ptr<platform::UIAlertViewDelegate> delegate) {
    if (authorizationOf(library).authorizationStatus() == LibraryAuthorization::kAuthorized) {
        // This path runs open within the call itself, before openWhenAllowed returns, while the
        // path through request runs it later from the run loop.
        if (open) open();
        return;
    }
    request(library, std::move(open), [library, delegate] { showDenied(library, delegate); });
}

void LibraryAccess::showDenied(Library library, std::weak_ptr<platform::UIAlertViewDelegate> delegate) {
    auto& bundle = platform::Bundle::mainBundle();
    const char* key = library == Library::photos ? "Alert_Message_AccessPhotoError6_Key" : "AlertMessage_AccessMusicDenied";
    auto alert = std::make_shared<platform::UIAlertView>("", bundle.localizedString(key), std::move(delegate),
                                                         bundle.localizedString("OK", "Localizable"));
    alert->show();
}
