/*
 * Builds Dropbox paths for the folder browser by joining a folder's path with a name.
 */
#include "remote/CDropboxViewController.h"

#include "platform/services/TextUtils.h"

std::optional<std::string> CDropboxBrowserTraits::subFolderIdentity(const std::string& folder, const File& file) {
    const auto name = file.stringFileName();
    // A record without a name gives no path, so there is no sub-folder to open.
    if (!name || name->empty()) return std::nullopt;
    return platform::TextUtils::pathByAppendingComponent(folder, *name);
}

void CDropboxBrowserTraits::setNewFolderFields(Task& task, const std::string& folder, const std::string& name) {
    task.setTargetDropboxFolder(platform::TextUtils::pathByAppendingComponent(folder, name));
}
