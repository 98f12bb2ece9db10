// The keychain store file, read as every keychain call reads it.
#include "FuzzContainer.h"
#include "platform/services/Keychain.h"

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <unistd.h>

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    quillfuzz::container();
    platform::FileManager::createDirectory(platform::Keychain::keychainFolder(), true);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    // Planted directly (no flush to disk): thousands of inputs a second.
    const std::string path = platform::Keychain::keychainFile();
    if (FILE* f = std::fopen(path.c_str(), "wb")) {
        std::fwrite(data, 1, size, f);
        std::fclose(f);
    }
    std::vector<platform::KeychainItem> items;
    platform::Keychain::copyAllMatching(platform::KeychainQuery{}, &items);
    platform::KeychainItem item;
    platform::Keychain::copyMatching(platform::KeychainQuery{std::string("service"), std::string("account")}, &item);
    return 0;
}
