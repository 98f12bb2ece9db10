#pragma once
#include <cstdint>
#include <memory>

class CHostObject;
class CServerItem;

// The one-time conversion, at start-up, of the older SQLite stores
// ("appData" and "Quillmere.db" in Caches) into the task files, history files
// and saved-server files of the current system. It lives here, above core,
// because it makes the task and server records of this library; the stores
// themselves are read through CDatabaseWrapper.
//
// No user data is lost on the way: every row is removed from the store only
// once its file is written, and the store file is deleted only when no row
// that could be converted is left. A start that fails part-way leaves the
// rest for the next start, which converts nothing twice.
class CStoreConversion {
public:
    // When either store exists: prepares "Quillmere.db" (importing
    // "appData"), converts its rows and deletes it once everything is
    // converted. Always true; runs before the task centre reads its files.
    static bool upgradeToConfigureFiles();

    // The rows of the prepared store into records and files: unfinished tasks
    // into task files (with the server files of their servers), the newest
    // twenty finished transfers into the two history files, the website
    // bookmarks into website records and the FTP, FTPS and SFTP rows into
    // server files. True when nothing convertible is left in the store.
    static bool saveDataBaseToConfigureFileWithNewObject();

    // A new FTP, FTPS or SFTP server record from a server row; empty for a
    // row of any other type.
    static std::shared_ptr<CHostObject> hostObjWithServerItem(const CServerItem& item);

    // The status word of a converted task for a row status (2 waiting, 32
    // stopped, 48 failed and stopped).
    static uint64_t taskStatuForRowStatu(uint64_t rowStatu);
};
