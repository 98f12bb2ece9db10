// The record of a long request (its shared settings and packed chosen files),
// as start-up reads it, and the tasks made again from it.
#include "StoredClasses.h"
#include "transfer/CTaskObject.h"
#include "transfer/TaskRequestRecord.h"

#include <cstddef>
#include <cstdint>
#include <vector>

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    quillfuzz::containerWithStoredClasses();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    auto decoded = TaskRequestRecord::decode(std::vector<uint8_t>(data, data + size));
    if (!decoded) return 0;
    // No module is installed here: each unit is refused, its parts' texts
    // read all the same.
    for (const auto& unit : decoded->units) {
        if (auto task = TaskRequestRecord::makeUnit(decoded->settings, unit)) (void)task->taskGUUID();
    }
    return 0;
}
