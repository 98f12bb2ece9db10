/*
 * Compares names exactly and with regard to case. The prefix tests come before files and folders
 * are told apart, so they hold for both, while a fixed name counts only for its own kind.
 */
#include "core/ProtectedLocalNames.h"

bool ProtectedLocalNames::isProtectedFileOnLocalFilesIsDirIsInRoot(const std::string& name, bool isDir,
                                                                   bool isInRoot,
                                                                   std::initializer_list<std::string_view> extraFolders) {
    if (!isInRoot) return false;
    for (const char* prefix : {".flurryCurrent", ".flurrySent", ".flurryStored", ".initialTimestamp", "flurryResponse"}) {
        if (name.starts_with(prefix)) return true;
    }
    // Files leave here, so a file named "Inbox" is not protected.
    if (!isDir) return name == "BoxCoreDataStore.sqlite";
    for (const char* folder : {"SavedFiles", ".certificate", ".hostConf", "Inbox"}) {
        if (name == folder) return true;
    }
    for (std::string_view folder : extraFolders) {
        if (name == folder) return true;
    }
    return false;
}
