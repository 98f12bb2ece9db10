#pragma once
#include <optional>
#include <string>

namespace platform {

// The application container: one root folder from which every path of the
// system is derived. It holds Documents/, Library/Caches/, Library/Preferences/,
// tmp/ (our own; the system's /tmp is never used) and, when configured, a
// folder that stands for the iCloud container.
class Container {
public:
    // The root and the iCloud folder, held by the current owner.
    struct Place;

    // Chooses the root and creates its standard folders, and the iCloud
    // container when the setting names one (none otherwise). Answers false
    // when the standard folders cannot be created.
    static bool setRoot(const std::string& root);
    // The root given by --container, else $QUILLMERE_CONTAINER, else
    // $XDG_DATA_HOME/quillmere (or ~/.local/share/quillmere).
    static std::string defaultRoot(std::optional<std::string> commandLine = std::nullopt);

    static std::string root();
    static std::string documentsPath();
    static std::string libraryPath();
    static std::string cachesPath();
    static std::string preferencesPath();
    static std::string tmpPath();

    // Whether the item at the path leads outside the root once every link on
    // the way is followed (the item itself or a folder above it being a link
    // to elsewhere). A link that leads nowhere counts as leading outside;
    // a plain path that does not exist does not. Links in the user's folders
    // are never followed out of the container: the viewers, uploads, open in
    // and share ask this first.
    static bool leadsOutside(const std::string& path);
    // Whether the path names an open descriptor of this process itself
    // ("/proc/self/fd/N"): a file its opener vetted as it opened it (it may
    // have no name left, and its name then reads as a link to nothing).
    static bool namesOpenDescriptor(const std::string& path);
    // The same for an item of a folder already known to lie inside: only an
    // item that is itself a link is resolved, so a long listing stays cheap.
    static bool isLinkLeadingOutside(const std::string& path);

    // The folder standing for the iCloud container; absent unless configured.
    static std::optional<std::string> iCloudPath();
    static void setICloudPath(std::optional<std::string> path);
    // Configures the iCloud container of that identifier: the folder
    // "iCloud/<identifier>" of the root, made when missing. No identifier, one
    // that is not a single plain name, or a folder that cannot be made leaves
    // no iCloud container. Answers whether there is one.
    static bool setICloudContainerIdentifier(const std::optional<std::string>& identifier);
    // The identifier the build or the user names in $QUILLMERE_ICLOUD_CONTAINER.
    static std::optional<std::string> iCloudContainerIdentifierSetting();
};

}  // namespace platform
