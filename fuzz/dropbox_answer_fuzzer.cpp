// A Dropbox answer (a listing page, an upload's or a move's metadata) read as
// the client and its connector read it.
#include "cloud_answer.h"
#include "connectors/Dropbox/CDropboxWrapper.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    CCloudApiResult result = quillfuzz::cloudAnswer(data, size, "error_summary");
    if (!result.ok || !result.value.is_object()) return 0;
    auto entries = result.value.find("entries");
    if (entries != result.value.end() && entries->is_array()) {
        for (const auto& entry : *entries) {
            if (entry.is_object()) (void)CDropboxWrapper::fileObjectWithMetadata(entry, false);
        }
    }
    auto metadata = result.value.find("metadata");
    if (metadata != result.value.end() && metadata->is_object()) (void)CDropboxWrapper::fileObjectWithMetadata(*metadata, true);
    (void)CDropboxWrapper::fileObjectWithMetadata(result.value, true);
    return 0;
}
