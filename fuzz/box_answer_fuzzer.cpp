// A Box answer (a listing page, an upload's entries, an item's information)
// read as the client reads it, with only the listed fields copied.
#include "cloud_answer.h"
#include "connectors/Box/CBoxClient.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    CCloudApiResult result = quillfuzz::cloudAnswer(data, size, "message");
    if (!result.ok || !result.value.is_object()) return 0;
    auto entries = result.value.find("entries");
    if (entries != result.value.end() && entries->is_array()) {
        for (const auto& entry : *entries) {
            (void)CBoxClient::itemOf(CCloudApiResult::plainFields(entry, {"type", "id", "name"}));
        }
    }
    (void)CBoxClient::itemOf(result.value);
    return 0;
}
