// The oldest SQLite store (Caches/"appData") as the start-up conversion
// reads it.
#include "FuzzContainer.h"
#include "core/AppDataBase.h"
#include "core/CSqliteDatabase.h"
#include "platform/services/Container.h"
#include "platform/services/FileManager.h"

#include <cstddef>
#include <cstdint>
#include <vector>

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    quillfuzz::container();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    // The input stands as the whole database file, so SQLite meets its bytes from the header on.
    const std::vector<uint8_t> bytes(data, data + size);
    platform::FileManager::createDirectory(platform::Container::cachesPath(), true);
    // A failed write skips the reads, and so does a store that accessdb() does not open; neither
    // ends the run early, so the removal below is still reached.
    if (platform::FileManager::writeAtomically(AppDataBase::pathDatabase(), bytes)) {
        if (auto db = AppDataBase::accessdb()) {
            (void)AppDataBase::loadVersionData(*db);
            (void)AppDataBase::loadAppData(*db);
            (void)AppDataBase::readWebsiteBookMark(*db);
            (void)AppDataBase::loadHistoryData(*db, "upload");
            (void)AppDataBase::loadHistoryData(*db, "download");
            (void)AppDataBase::loadProgressData(*db, "upload");
            (void)AppDataBase::loadProgressData(*db, "download");
        }
    }
    // db's scope has ended by here, and removing the file keeps one input's store from being read
    // with the next.
    platform::FileManager::removeItem(AppDataBase::pathDatabase());
    return 0;
}
