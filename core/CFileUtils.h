#pragma once
#include <memory>
#include <optional>
#include <string>
#include <vector>

class CFileObject;
namespace platform {
class OwnedFolder;
}

// Local file operations shared by the upload of a folder, the share actions
// and the exit of the application.
class CFileUtils {
public:
    // Every regular file below the folder, at any depth and hidden ones
    // included, as file records: the folder is the given folder's parent and
    // the name keeps the folder's own name and the sub-folders
    // ("Photos/2019/a.jpg"). Links, pipes, sockets and devices are left out
    // (an upload would follow them or block on them). Empty for a missing folder.
    static std::vector<std::shared_ptr<CFileObject>> getAllFilesUnder(const std::string& folder);

    // The container's tmp/ folder, worked through its descriptor.
    static std::shared_ptr<platform::OwnedFolder> tmpFolder();
    // Removes everything in the container's tmp/ folder; entries that cannot
    // be removed are skipped. A link in the folder's place is set aside, and
    // links inside are removed as links.
    static void clearTmpDirectory();

    // Copies a file into the container's tmp/ folder under its own name,
    // replacing an older copy. Absent when the copy fails or the path is a
    // link leading outside the container.
    static std::optional<std::string> copyFileToTmp(const std::string& path);

    // True when the path is a link leading outside the container (or to
    // nothing): it is then neither shown, uploaded, opened in another
    // application nor shared, and an alert naming the file is registered.
    static bool refuseLinkLeadingOutside(const std::string& path);
    // Whether each path leads outside the container, as that test answers,
    // nothing reported: for many files at once. A file that is no link lies
    // where its folder leads, so each folder is resolved once and each file
    // only looked at, by a few threads for a long list.
    static std::vector<char> linksLeadingOutside(const std::vector<std::string>& paths);
    // The alert and the line on standard error of such a refusal, for a link
    // found leading outside elsewhere (as an upload's worker opened it).
    static void reportLinkLeadingOutside(const std::string& path);
};
