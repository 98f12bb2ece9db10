// A task file (a keyed archive) read back as the task classes, as start-up
// loading reads them.
#include "StoredClasses.h"
#include "platform/services/KeyedUnarchiver.h"
#include "transfer/CTaskObject.h"

#include <cstddef>
#include <cstdint>
#include <vector>

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    quillfuzz::containerWithStoredClasses();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    std::vector<uint8_t> bytes(data, data + size);
    auto object = platform::KeyedUnarchiver::unarchiveObjectWithData(bytes, CTaskObject::archiveAllowList());
    if (auto task = std::dynamic_pointer_cast<CTaskObject>(object)) {
        // Touch what the task list shows of a loaded task.
        (void)task->taskGUUID();
        (void)task->localFileName();
        (void)task->localFilePath();
    }
    return 0;
}
