#pragma once
#include <initializer_list>
#include <string>
#include <string_view>

// Names at the top of Documents that belong to the application rather than
// to the user: its own folders, the Box store and the working files of the
// analytics component. The local lists hide them and delete-all keeps them.
// Below the top folder nothing is protected by name.
class ProtectedLocalNames {
public:
    // YES for an entry of the top folder that is one of the application's
    // folders ("SavedFiles", ".certificate", ".hostConf", "Inbox", and the
    // caller's own `extraFolders`), the file "BoxCoreDataStore.sqlite", or a
    // file or folder named with one of the analytics prefixes.
    static bool isProtectedFileOnLocalFilesIsDirIsInRoot(const std::string& name, bool isDir, bool isInRoot,
                                                          std::initializer_list<std::string_view> extraFolders = {});
};
