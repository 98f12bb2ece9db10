// A OneDrive answer (a listing page, an uploaded or renamed item) read as the
// client and its connector read it.
#include "cloud_answer.h"
#include "connectors/OneDrive/COneDriveClient.h"
#include "connectors/OneDrive/CSkyDriveFileObject.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    CCloudApiResult result = quillfuzz::cloudAnswer(data, size, "message");
    if (!result.ok || !result.value.is_object()) return 0;
    auto value = result.value.find("value");
    if (value != result.value.end() && value->is_array()) {
        for (const auto& entry : *value) {
            if (auto item = COneDriveClient::Item::fromJSON(entry)) (void)CSkyDriveFileObject::initWithOneDriveItem(*item);
        }
    }
    if (auto item = COneDriveClient::Item::fromJSON(result.value)) (void)CSkyDriveFileObject::initWithOneDriveItem(*item);
    return 0;
}
