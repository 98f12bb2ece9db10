// A saved server record (a keyed archive of one of the server classes).
#include "StoredClasses.h"
#include "core/CHostObject.h"
#include "platform/services/KeyedUnarchiver.h"

#include <cstddef>
#include <cstdint>
#include <vector>

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    quillfuzz::containerWithStoredClasses();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static const std::set<std::string> allowed = {"CHostObject"};
    std::vector<uint8_t> bytes(data, data + size);
    auto record = std::dynamic_pointer_cast<CHostObject>(platform::KeyedUnarchiver::unarchiveObjectWithData(bytes, allowed));
    if (record) (void)record->hostGUUID();
    return 0;
}
