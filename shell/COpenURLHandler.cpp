/*
 * Decides what becomes of a URL handed to the application. The waiting authorization flow, the
 * installed services and a classifying hook are asked in that order, and the first to accept it
 * ends the matter. Any other URL is treated as an arriving file: menus, alerts and presented
 * screens are cleared away, the file is copied into Documents under a free name, and a local
 * browser for it is pushed on the root navigation stack. The helpers convert between URLs, paths
 * and names, and the copy relies on them to keep an arriving name inside Documents.
 */
#include "shell/COpenURLHandler.h"

#include <algorithm>
#include <array>
#include <cctype>
#include <filesystem>
#include <random>
#include <system_error>

#include "core/NSStringExtension.h"
#include "core/UIDeviceExtension.h"
#include "platform/services/Container.h"
#include "platform/services/FileManager.h"
#include "platform/services/InstanceOwner.h"
#include "platform/services/SecurityScopedResource.h"
#include "platform/services/TextUtils.h"
#include "platform/services/UserDefaults.h"
#include "platform/ui/UILog.h"
#include "platform/ui/UIPrintInteractionController.h"
#include "shell/CAlertViewManager.h"
#include "shell/CAppDelegate.h"
#include "shell/CFrameworkViewController.h"
#include "shell/CNavigationController.h"
#include "shell/CRootViewController.h"
#include "shell/CServiceScreens.h"
#include "shell/ShellLayerHooks.h"

using platform::FileManager;
using platform::UIViewController;

// Wraps the one waiting sign-in so that InstanceOwner can hold it; a null flow means that nothing
// waits.
struct COpenURLHandler::PendingFlow {
    std::shared_ptr<CAuthorizationFlow> flow;
};

namespace {

// The installed hooks (ShellLayerHooks), held by the owner until the next
// installation.
const COpenURLHandler::Hooks& openURLHandlerHooks() { return ShellLayerHooks::installed()->openURL; }

// Returns a reference, so assigning or resetting through it changes the held flow itself.
std::shared_ptr<CAuthorizationFlow>& pendingFlow() { return platform::InstanceOwner::shared<COpenURLHandler::PendingFlow>()->flow; }

// Entries of the application's own at the top of Documents; a file that
// arrives never takes one of these names.
constexpr std::array<const char*, 6> kReservedNames = {
    ".hostConf", ".KeyFiles", ".certificate", "Inbox", "SavedFiles", "BoxCoreDataStore.sqlite",
};

// Refuses names that would leave the folder ("..", "a/b") or meet an entry of the application's
// own. A zero byte is refused because the system's file calls would end the path there.
bool isUsableName(const std::string& name) {
    if (name.empty() || name == "." || name == "..") return false;
    if (name.find('/') != std::string::npos || name.find('\0') != std::string::npos) return false;
    return std::none_of(kReservedNames.begin(), kReservedNames.end(),
                        [&](const char* reserved) { return name == reserved; });
}

bool isTaken(const std::string& folder, const std::string& name) {
    // An unusable name counts as taken, which makes freeNameInFolder number it instead of failing:
    // "Inbox" is stored as "Inbox 1".
    if (!isUsableName(name)) return true;
    const std::string path = folder + "/" + name;
    // A dangling link is taken as well: nothing may be put where it points.
    return FileManager::fileExistsAtPath(path) || FileManager::attributesOfItem(path).has_value();
}

std::string lowercase(std::string text) {
    // The parameter is unsigned because tolower is undefined for negative values, which the bytes
    // of non-ASCII text have where char is signed.
    std::transform(text.begin(), text.end(), text.begin(), [](unsigned char c) { return std::tolower(c); });
    return text;
}

// The scheme of the URL ("file", "https"); empty when it has no "://".
std::string schemeOf(const std::string& url) {
    const size_t separator = url.find("://");
    return separator == std::string::npos ? std::string() : url.substr(0, separator);
}

std::optional<std::string> decodePath(std::string path) {
    // In a path "+" stands for itself.
    std::string escaped;
    // Escaping "+" first carries it through the query decoder, where it could be read as a space:
    // "a+b" goes in as "a%2Bb" and comes out as "a+b".
    for (char c : path) {
        if (c == '+') {
            escaped += "%2B";
        } else {
            escaped += c;
        }
    }
    return NSStringExtension(escaped).stringByUnescapingFromURLQuery();
}

// The path part of the URL, escapes still in, without query and fragment.
std::string rawPathOf(const std::string& url) {
    std::string rest = url;
    const size_t separator = url.find("://");
    if (separator != std::string::npos) {
        rest = url.substr(separator + 3);
        const size_t slash = rest.find('/');
        rest = slash == std::string::npos ? std::string() : rest.substr(slash);
    }
    const size_t end = rest.find_first_of("?#");
    if (end != std::string::npos) rest.resize(end);
    return rest;
}

// Eight random bytes make 16 hex digits, so two copies under way, or a leftover of an earlier one,
// are very unlikely to share a name.
std::string temporaryName() {
    std::random_device device;
    std::uniform_int_distribution<unsigned> byte(0, 255);
    std::string bytes;
    for (int i = 0; i < 8; ++i) bytes += static_cast<char>(byte(device));
    return ".incoming-" + platform::TextUtils::hexString(bytes, false) + ".part";
}

void dropPresentedFlows(const std::shared_ptr<CFrameworkViewController>& framework) {
    // With nothing presented the services are not told either, so their sign-in cleanup runs only
    // when a screen was really dropped.
    if (!framework->presentedViewController()) return;
    CAppDelegate::dismissAllSubPresentedVCOnlyAdVC(framework, false);
    // A cloud service's sign-in screen may have been among them.
    for (const auto& service : CServiceScreens::installed()) {
        if (service->presentedScreensDropped) service->presentedScreensDropped();
    }
}

// The root may be a navigation controller itself or stand inside one; both give the stack to pop
// and push on. Null when there is no root or no stack, which callers must check.
std::shared_ptr<platform::UINavigationController> rootNavigation(
    const std::shared_ptr<CFrameworkViewController>& framework) {
    auto root = framework->rootViewController();
    if (!root) return nullptr;
    if (auto navigation = std::dynamic_pointer_cast<platform::UINavigationController>(root)) return navigation;
    return root->navigationController();
}

// Null unless a viewer is on top of a CNavigationController. The casts accept null, so a missing
// controller may be passed in.
std::shared_ptr<CLocalFileViewerControl> topViewer(const std::shared_ptr<UIViewController>& controller) {
    auto navigation = std::dynamic_pointer_cast<CNavigationController>(controller);
    if (!navigation) return nullptr;
    return std::dynamic_pointer_cast<CLocalFileViewerControl>(navigation->topViewController());
}

}  // namespace

std::shared_ptr<CAuthorizationFlow> COpenURLHandler::currentAuthorizationFlow() { return pendingFlow(); }

// Replaces a flow that still waits; passing null drops it.
void COpenURLHandler::setCurrentAuthorizationFlow(std::shared_ptr<CAuthorizationFlow> flow) {
    pendingFlow() = std::move(flow);
}

// Gives the name itself when it is free, else the first free numbered one: "report.pdf", then
// "report 1.pdf", "report 2.pdf" and so on up to kMaxClashNumbers, then none. Nothing is reserved,
// so the answer can be out of date by the time it is used; storeFile copes with that by asking
// again.
std::optional<std::string> COpenURLHandler::freeNameInFolder(const std::string& folder, const std::string& name) {
    if (!isTaken(folder, name)) return name;
    // The extension is what follows the last point, unless that point starts
    // the name (".profile" has none).
    const size_t point = name.rfind('.');
    // Only the last point splits: "a.tar.gz" becomes "a.tar 1.gz". A point at the very end starts
    // no extension, so "notes." becomes "notes. 1".
    const bool hasExtension = point != std::string::npos && point > 0 && point + 1 < name.size();
    const std::string base = hasExtension ? name.substr(0, point) : name;
    const std::string extension = hasExtension ? name.substr(point + 1) : std::string();
    for (int n = 1; n <= FileManager::kMaxClashNumbers; ++n) {
        std::string candidate = base + " " + std::to_string(n);
        if (hasExtension) candidate += "." + extension;
        if (!isTaken(folder, candidate)) return candidate;
    }
    return std::nullopt;
}

std::string COpenURLHandler::lastPathComponentOfURL(const std::string& url) {
    // Slashes at the end are dropped before the split, so "/a/b/" gives "b"; a lone "/" stays and
    // ends as an empty name.
    std::string path = rawPathOf(url);
    while (path.size() > 1 && path.back() == '/') path.pop_back();
    const size_t slash = path.rfind('/');
    const std::string raw = slash == std::string::npos ? path : path.substr(slash + 1);
    // Decoding follows the split, so an escaped slash is still inside the piece here: "x%2Fy.txt"
    // decodes to "x/y.txt" and is cut to "y.txt" below.
    auto decoded = decodePath(raw);
    if (!decoded || decoded->find('\0') != std::string::npos) return std::string();
    // An escaped "/" in the name must not make a path of it: only what
    // follows the last one counts.
    const size_t inner = decoded->rfind('/');
    return inner == std::string::npos ? *decoded : decoded->substr(inner + 1);
}

std::optional<std::string> COpenURLHandler::pathOfFileURL(const std::string& url) {
    if (lowercase(schemeOf(url)) != "file") return std::nullopt;
    // The scheme matched, so "://" is known to be present and the search cannot fail.
    const std::string rest = url.substr(url.find("://") + 3);
    // Only this machine's files: an empty host or "localhost".
    const size_t slash = rest.find('/');
    if (slash == std::string::npos) return std::nullopt;
    const std::string host = lowercase(rest.substr(0, slash));
    if (!host.empty() && host != "localhost") return std::nullopt;
    auto decoded = decodePath(rawPathOf(url));
    if (!decoded || decoded->empty() || decoded->find('\0') != std::string::npos) return std::nullopt;
    return decoded;
}

std::string COpenURLHandler::fileURLWithPath(const std::string& path) {
    std::string url = "file://";
    size_t start = 0;
    while (start <= path.size()) {
        size_t end = path.find('/', start);
        if (end == std::string::npos) end = path.size();
        if (start > 0) url += '/';
        url += platform::TextUtils::percentEscapeUnreserved(std::string_view(path).substr(start, end - start));
        start = end + 1;
    }
    return url;
}

std::string COpenURLHandler::urlForPathOrURL(const std::string& text) {
    // A scheme (a letter, then letters, digits, "+", "-" or ".") before ":/"
    // makes a URL: "https://...", and the ":/" redirects of sign-ins.
    const size_t colon = text.find(":/");
    // A colon past the first place also proves the text is not empty before text[0] is read. In
    // "notes/a:/b" the slash ahead of the colon fails the character test, so it is taken as a
    // path.
    const bool schemed = colon != std::string::npos && colon > 0 && std::isalpha(static_cast<unsigned char>(text[0])) &&
                         std::all_of(text.begin(), text.begin() + static_cast<std::ptrdiff_t>(colon), [](unsigned char c) {
                             return std::isalnum(c) || c == '+' || c == '-' || c == '.';
                         });
    if (schemed) return text;
    std::error_code error;
    // A relative path is resolved against the current directory, and "." and ".." are folded
    // without looking at the disk. If that fails, the text is used as given.
    const auto absolute = std::filesystem::absolute(text, error);
    return fileURLWithPath(error ? text : absolute.lexically_normal().string());
}

// Copies to a temporary name in Documents and renames afterwards, so a half-written file never
// stands under its final name. When nothing could be copied, a free name is still looked for and
// returned, with copied left false.
COpenURLHandler::Stored COpenURLHandler::storeFile(const std::string& url, bool openInPlace) {
    const std::string documents = platform::Container::documentsPath();
    const std::string name = lastPathComponentOfURL(url);
    Stored stored;
    auto source = pathOfFileURL(url);
    // Another scheme is never fetched: its copy fails.
    if (!source) platform::UILog::warn("incoming URL is not a local file, nothing copied: " + schemeOf(url));
    std::string temporary;
    std::error_code error;
    // Access must begin before the attributes are read and last until the copy is done. The result
    // is kept so that stopAccessing is called only for a start that succeeded.
    const bool scoped = source && openInPlace && platform::SecurityScopedResource::startAccessing(url);
    // Only a regular file is copied: a folder ("/" among them) would be
    // copied whole, and a device or a pipe could be read without end.
    if (source) {
        auto attributes = FileManager::attributesOfItem(*source);
        // A link is followed to its final target and the attributes are read again there, so the
        // regular file test below judges what will be copied. A link whose target cannot be
        // resolved ends without attributes and is refused.
        if (attributes && attributes->type == platform::FileType::symbolicLink) {
            std::error_code ignored;
            const auto target = std::filesystem::canonical(*source, ignored);
            attributes = ignored ? std::nullopt : FileManager::attributesOfItem(target.string());
            // The file itself is copied, never a link to somewhere outside.
            if (!ignored) source = target.string();
        }
        if (!attributes || attributes->type != platform::FileType::regular) {
            platform::UILog::warn("incoming URL does not name a regular file, nothing copied");
            // Clearing the source skips the copy, while the naming below still runs.
            source.reset();
        }
    }
    if (source) {
        temporary = documents + "/" + temporaryName();
        if (!FileManager::copyItem(*source, temporary, &error)) {
            platform::UILog::warn("incoming file not copied: " + error.message());
            temporary.clear();
        }
    }
    if (scoped) platform::SecurityScopedResource::stopAccessing(url);
    // The free name is chosen again when someone takes it between the
    // choice and the rename; the rename never replaces anything.
    for (int attempt = 0; attempt < 8; ++attempt) {
        auto free = freeNameInFolder(documents, name);
        if (!free) break;
        stored.name = *free;
        // There is no copy to move, so the name alone is the result.
        if (temporary.empty()) break;
        // Cleared for each attempt, so that the test and the warning below speak of this move and
        // not of an earlier one.
        error.clear();
        if (FileManager::moveItem(temporary, documents + "/" + *free, &error)) {
            stored.copied = true;
            break;
        }
        // Only a name clash is worth another round, since a new free name would not help with
        // other errors.
        if (error != std::errc::file_exists) break;
    }
    // Reached from every way out of the loop without a move: no free name, eight clashes or
    // another error. The temporary file must not stay behind in Documents.
    if (!temporary.empty() && !stored.copied) {
        platform::UILog::warn("incoming file not stored: " + error.message());
        FileManager::removeItem(temporary);
    }
    return stored;
}

void COpenURLHandler::clearTheWay() {
    auto delegate = CAppDelegate::sharedAppDelegate();
    if (delegate) {
        // Dismissed with the index of its cancel button, so that the sheet closes as a
        // cancellation and not as a choice.
        if (auto sheet = delegate->currentActionSheet()) sheet->dismissWithClickedButtonIndex(sheet->cancelButtonIndex(), false);
    }
    if (CAppDelegate::upperHooks().dismissOpenInMenu) CAppDelegate::upperHooks().dismissOpenInMenu();
    if (auto print = platform::UIPrintInteractionController::sharedPrintController()) print->dismissAnimated(false);
    if (openURLHandlerHooks().removeTarnwellAppsView) openURLHandlerHooks().removeTarnwellAppsView();
    CAlertViewManager::sharedInstance()->removeAllAlert();
    // A worker may wait on one of the alerts just dropped (an FTPS
    // certificate question): a dismissal by code answers nothing, so the
    // waiting workers are released here, as on going to the background.
    if (delegate) delegate->cancelWaitAlertThread();

    // Everything above is cleared even without a framework; the steps from here on need its
    // controllers.
    auto framework = delegate ? delegate->cframework() : nullptr;
    if (!framework) return;
    if (UIDeviceExtension::isPadDevice()) {
        // On the pad the viewer sits in the detail pane, so it is closed there through its own
        // close action before the presented screens go.
        if (auto viewer = topViewer(framework->detailViewController())) viewer->padCloseBtnClicked();
        dropPresentedFlows(framework);
        framework->rootViewDissmisPresentedViewControllerAndReserveDetailView(false);
        if (auto navigation = rootNavigation(framework)) navigation->popToRootViewControllerAnimated(false);
        return;
    }
    auto navigation = rootNavigation(framework);
    // Here the viewer is looked for on the root's stack, and the tap handler is called only when
    // it is in full screen, before the stack under it is popped.
    if (auto viewer = topViewer(framework->rootViewController()); viewer && viewer->isFullScreen()) {
        viewer->readerViewSingleTaped();
    }
    dropPresentedFlows(framework);
    // dropPresentedFlows looks only at what the framework presents; a screen presented by the
    // navigation controller is handled here, before the pop.
    if (navigation && navigation->presentedViewController()) CAppDelegate::dismissPresentedVC(navigation);
    if (navigation) navigation->popToRootViewControllerAnimated(false);
}

// Main entry for an incoming URL. Each path returns true, so the result does not tell whether a
// file was stored.
bool COpenURLHandler::applicationOpenURLOptions(const std::string& url,
                                                const platform::PlistValue::Dictionary& options) {
    // The flow is let go only once it has taken the URL; one that refuses it goes on waiting for
    // its own redirect. The local pointer keeps it alive during the call.
    if (auto flow = pendingFlow(); flow && flow->resumeExternalUserAgentFlowWithURL(url)) {
        pendingFlow().reset();
        return true;
    }
    // A cloud service's sign-in redirect.
    for (const auto& service : CServiceScreens::installed()) {
        if (service->openURL && service->openURL(url)) return true;
    }
    const auto& classify = openURLHandlerHooks().assertOpenInType;
    // The hook may be absent. A URL of this type counts as handled, with no screen closed and
    // nothing copied.
    if (classify && classify(url) == kMakerApplicationURL) return true;

    bool openInPlace = false;
    if (auto found = options.find(platform::UIApplication::kOpenURLOptionsOpenInPlaceKey); found != options.end()) {
        const auto& value = found->second;
        // The option may come in several forms: a flag is used as it is, a number is true unless
        // 0, a text is true unless empty, and a value of another kind is true by being there.
        // Without the key, openInPlace stays false.
        if (auto flag = value.boolValue()) {
            openInPlace = *flag;
        } else if (auto number = value.numberValue()) {
            openInPlace = *number != 0;
        } else if (auto text = value.stringValue()) {
            openInPlace = !text->empty();
        } else {
            openInPlace = true;
        }
    }
    clearTheWay();
    const Stored stored = storeFile(url, openInPlace);
    auto& defaults = platform::UserDefaults::standard();
    defaults.setBool(kCopyFileFlagKey, true);
    // The name chosen by storeFile, which can differ from the one in the URL: "a.pdf" may have
    // become "a 1.pdf".
    defaults.setString(kCopyFileNameKey, stored.name);
    auto browser = CRootViewController::makeLocalFileBrowser(
        platform::Container::documentsPath() + "/" + stored.name, std::nullopt);
    auto delegate = CAppDelegate::sharedAppDelegate();
    auto framework = delegate ? delegate->cframework() : nullptr;
    if (browser && framework) {
        // clearTheWay has popped this stack to its root, so the browser lands directly above it.
        // Without a stack nothing is pushed.
        if (auto navigation = rootNavigation(framework)) navigation->pushViewController(browser, true);
    }
    return true;
}
