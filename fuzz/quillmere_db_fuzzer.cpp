// The older SQLite store (Caches/"Quillmere.db") as start-up converts it:
// prepared, its rows turned into task, history and server files, then removed.
// Each input gets an empty container, so nothing one input converted is read
// with the next.
#include "StoredClasses.h"
#include "core/CDatabaseWrapper.h"
#include "platform/services/Container.h"
#include "platform/services/FileManager.h"
#include "transfer/CStoreConversion.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    quillfuzz::containerWithStoredClasses();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string root = quillfuzz::container() + "/input";
    if (!platform::Container::setRoot(root)) std::abort();
    const std::vector<uint8_t> bytes(data, data + size);
    if (platform::FileManager::writeAtomically(CDatabaseWrapper::pathDatabase(), bytes))
        (void)CStoreConversion::upgradeToConfigureFiles();
    std::error_code ec;
    std::filesystem::remove_all(root, ec);
    platform::Container::setRoot(quillfuzz::container());
    return 0;
}
