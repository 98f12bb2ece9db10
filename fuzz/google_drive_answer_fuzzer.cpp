// A Google Drive answer (a listing page, a made or renamed file) read as the
// client and its connector read it.
#include "cloud_answer.h"
#include "connectors/GoogleDrive/GoogleDriveFile.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    CCloudApiResult result = quillfuzz::cloudAnswer(data, size, "message");
    if (!result.ok || !result.value.is_object()) return 0;
    auto files = result.value.find("files");
    if (files != result.value.end() && files->is_array()) {
        for (const auto& entry : *files) {
            (void)GoogleDriveFile::fromJSON(CCloudApiResult::plainFields(
                entry, {"id", "name", "mimeType", "fileExtension", "trashed", "modifiedTime", "createdTime", "size"}));
        }
    }
    (void)GoogleDriveFile::fromJSON(result.value);
    return 0;
}
