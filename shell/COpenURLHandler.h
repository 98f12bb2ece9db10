#pragma once
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "platform/services/PlistValue.h"

// A pending sign-in in the system browser that waits for its redirect.
class CAuthorizationFlow {
public:
    virtual ~CAuthorizationFlow() = default;
    // True when the URL completed this sign-in.
    virtual bool resumeExternalUserAgentFlowWithURL(const std::string& url) = 0;
};

// What the local file viewer offers to the screens that close it.
class CLocalFileViewerControl {
public:
    virtual ~CLocalFileViewerControl() = default;
    virtual bool isFullScreen() const = 0;
    // Leaves full-screen mode (a single tap on the page).
    virtual void readerViewSingleTaped() = 0;
    // The viewer's close button in the detail pane.
    virtual void padCloseBtnClicked() = 0;
};

// The application's entry for every URL opened with it: a sign-in redirect
// goes to the sign-in that waits for it, a URL of the maker's other
// applications (as the URL classifier sorts it) is ignored, and anything else is taken as a file that is
// copied into Documents under a free name and shown in the local file
// browser, after every screen in the way has been closed. Main thread.
class COpenURLHandler {
public:
    // The sign-in flow waiting for its redirect, held by the current owner.
    struct PendingFlow;

    static constexpr const char* kCopyFileFlagKey = "CopyFileFlag";
    static constexpr const char* kCopyFileNameKey = "COPYFileName";
    // The classifier's answer for a URL of one of the maker's applications.
    static constexpr int kMakerApplicationURL = 2;

    // Parts of the application above the shell, installed at start-up with
    // the shell's hooks (ShellLayerHooks); a missing one does nothing.
    struct Hooks {
        // Removes the overlay list of the maker's applications.
        std::function<void()> removeTarnwellAppsView;
        // The URL classifier: the kind of a URL by its scheme.
        std::function<int(const std::string& url)> assertOpenInType;
    };

    // The pending Google sign-in, set by the sign-in flows.
    static std::shared_ptr<CAuthorizationFlow> currentAuthorizationFlow();
    static void setCurrentAuthorizationFlow(std::shared_ptr<CAuthorizationFlow> flow);

    // Sorts and handles the URL; always true.
    static bool applicationOpenURLOptions(const std::string& url, const platform::PlistValue::Dictionary& options);

    // The name itself, or "base n.ext" / "base n" with n = 1, 2, ... : the
    // first that names nothing in the folder (a folder counts as taken).
    // Names that cannot be used at the top of Documents ("", ".", "..", and
    // the application's own entries there) count as taken too. Absent when
    // no number is free.
    static std::optional<std::string> freeNameInFolder(const std::string& folder, const std::string& name);
    // The last component of the URL's path, percent-escapes decoded.
    static std::string lastPathComponentOfURL(const std::string& url);
    // The local path of a "file" URL; absent for any other URL.
    static std::optional<std::string> pathOfFileURL(const std::string& url);
    // A "file" URL for a local path.
    static std::string fileURLWithPath(const std::string& path);
    // What a person names: a URL (a scheme, then ":/") as it stands,
    // anything else a path, made absolute from the current folder, as a
    // "file" URL.
    static std::string urlForPathOrURL(const std::string& text);

    // Copies the file of the URL into Documents under a free name, through a
    // temporary name and a rename that replaces nothing, so that a failed
    // copy leaves nothing behind. Answers the chosen name (also when the copy
    // failed) and whether the copy succeeded.
    struct Stored {
        std::string name;
        bool copied = false;
    };
    static Stored storeFile(const std::string& url, bool openInPlace);

    // Closes every screen, sheet and alert that stands in the way of the
    // local file browser.
    static void clearTheWay();
};
